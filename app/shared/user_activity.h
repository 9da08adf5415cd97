#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

namespace mosswick {

// Whether the user has done something in a window lately: moved the pointer over it, turned the
// wheel, pressed a key, a button or the screen. Attention animations play while this holds and
// rest once the window has been left alone for restAfter, so a window nobody touches draws
// nothing; the next input starts them again. Nothing is taken from the window's own handling.
class UserActivity : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    // Milliseconds after the last input (or poke()) that recent turns false.
    Q_PROPERTY(int restAfter READ restAfter WRITE setRestAfter NOTIFY restAfterChanged)
    Q_PROPERTY(bool recent READ recent NOTIFY recentChanged)

public:
    explicit UserActivity(QObject *parent = nullptr);

    QWindow *window() const { return m_window; }
    void setWindow(QWindow *window);
    int restAfter() const { return m_rest.interval(); }
    void setRestAfter(int milliseconds);
    bool recent() const { return m_recent; }

    // Counts as input: what the animation points at has just appeared or changed.
    Q_INVOKABLE void poke();

Q_SIGNALS:
    void windowChanged();
    void restAfterChanged();
    void recentChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setRecent(bool recent);

    QPointer<QWindow> m_window;
    QTimer m_rest;
    bool m_recent = true;
};

} // namespace mosswick
