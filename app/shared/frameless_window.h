#pragma once

#include <QObject>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;


namespace mosswick {

// The window operations of our own frame: the window has no system title bar, so the title bar
// and the border call these. Stateless; every call names the window it acts on.
class FramelessWindow : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int titleBarHeight READ titleBarHeight CONSTANT)
    Q_PROPERTY(int buttonWidth READ buttonWidth CONSTANT)
    Q_PROPERTY(int resizeMargin READ resizeMargin CONSTANT)
    Q_PROPERTY(int windowFlags READ windowFlags CONSTANT)
    Q_PROPERTY(int minimumWidth READ minimumWidth CONSTANT)
    Q_PROPERTY(int minimumHeight READ minimumHeight CONSTANT)

public:
    using QObject::QObject;
    static FramelessWindow *create(QQmlEngine *, QJSEngine *);

    int titleBarHeight() const { return 32; }
    int buttonWidth() const { return 46; }
    int resizeMargin() const { return 6; }
    int minimumWidth() const { return 900; }
    int minimumHeight() const { return 710; }
    // On Windows the frame stays (resizing borders, snap) and native handling hides it; elsewhere
    // the window manager is asked for no decoration at all.
    int windowFlags() const;

    // The window-ready action: minimum size and size 900 × 710, or the screen's work area where
    // that is smaller, centred on its screen, shown.
    Q_INVOKABLE void ready(QWindow *window) const;
    // The start and minimum size in a work area: never larger than the area, so that the title
    // bar's buttons and the footer stay on the screen at any scale (the content then scrolls).
    static QSize fittedSize(const QSize &wanted, const QSize &workArea);
    // Where a window of `size` goes in `workArea`: centred, but never with its top or left edge
    // outside, so the title bar stays in reach on a screen shorter than the window.
    static QPoint startPosition(const QSize &size, const QRect &workArea);
    Q_INVOKABLE bool startMove(QWindow *window) const;
    // edges: a combination of Qt::Edge values.
    Q_INVOKABLE bool startResize(QWindow *window, int edges) const;
    Q_INVOKABLE void minimize(QWindow *window) const;
    // Maximises, or restores a maximised window.
    Q_INVOKABLE void toggleMaximized(QWindow *window) const;
    Q_INVOKABLE bool isMaximized(QWindow *window) const;
    Q_INVOKABLE void close(QWindow *window) const;
};

} // namespace mosswick
