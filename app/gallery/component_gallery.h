#pragma once

#include <QDir>
#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class QQmlComponent;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace mosswick {

// Photographs every scene of GalleryScenes.qml into <output>/<scene>.png, one after another,
// driven by timers so animations play as they would on screen.
class ComponentGallery : public QObject
{
    Q_OBJECT

public:
    // With a suffix (a scaled pass, "@2x"), only the whole screens, named with the suffix.
    ComponentGallery(QQmlEngine *engine, const QDir &output, const QString &suffix = {}, QObject *parent = nullptr);
    ~ComponentGallery() override;

    // Starts the run; finished() reports how many pictures failed.
    void start();

Q_SIGNALS:
    void finished(int failures);

private:
    void showScene();
    void applyPointer();
    void photograph();
    QQuickItem *findTarget() const;

    QQmlEngine *m_engine;
    QDir m_output;
    QString m_suffix;
    std::unique_ptr<QQmlComponent> m_component;
    QObject *m_catalogue = nullptr;
    QList<QObject *> m_scenes;
    qsizetype m_current = -1;
    std::unique_ptr<QQuickWindow> m_window;
    QQuickItem *m_item = nullptr;
    int m_failures = 0;
};

} // namespace mosswick
