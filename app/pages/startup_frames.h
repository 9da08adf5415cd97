#pragma once

#include <QAtomicPointer>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <atomic>

class QJSEngine;
class QQmlEngine;
class QQuickWindow;

namespace mosswick {

// Knows when the main window has drawn its first frame, so that start-up work which can wait
// (e.g. the URL-scheme default handler's child process) stays out of its way. With
// MOSSWICK_STARTUP_TRACE set it also prints, as a developer diagnostic, the wall-clock time of the
// first frame and of the first frame that shows the chosen screen complete (the start-up bench
// reads these lines).
class StartupFrames : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool tracing READ tracing CONSTANT)

public:
    static StartupFrames &instance();
    static StartupFrames *create(QQmlEngine *, QJSEngine *);

    // Follows the window's frames; call once, for the main window.
    void watch(QQuickWindow *window);

    bool firstFrameDrawn() const { return m_firstFrameDrawn.load(); }
    bool tracing() const { return m_tracing; }

    // The first screen shown complete (the login screen, or the home screen with its cards): the
    // next frame that is drawn shows it. Only the first call counts.
    Q_INVOKABLE void screenComplete(const QString &label);

Q_SIGNALS:
    // Once, on the UI thread, after the main window's first frame.
    void firstFrame();

private:
    StartupFrames();

    // Both run where the window renders (the render thread, with the UI thread blocked in sync).
    void onSynchronizing();
    void onFrameSwapped();
    void stopWatching();

    const bool m_tracing;
    QAtomicPointer<QQuickWindow> m_window;
    std::atomic<bool> m_firstFrameDrawn{false};
    QMutex m_mutex;
    bool m_screenTraced = false;
    QString m_pendingScreen; // set on the UI thread, taken at the next synchronisation
    QString m_syncedScreen;  // in the frame being drawn
};

} // namespace mosswick
