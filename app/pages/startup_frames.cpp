#include "startup_frames.h"

#include "core/utils/console.h"

#include <QDateTime>
#include <QMutexLocker>
#include <QQmlEngine>
#include <QQuickWindow>

#include <utility>

namespace mosswick {

namespace {
void traceDrawn(const QString &what)
{
    // Wall-clock milliseconds, so that a script can subtract the moment it started the program.
    consoleLine(QStringLiteral("Startup trace: %1 drawn at %2 ms")
                    .arg(what)
                    .arg(QDateTime::currentMSecsSinceEpoch()));
}
} // namespace

StartupFrames::StartupFrames()
    : m_tracing(qEnvironmentVariableIsSet("MOSSWICK_STARTUP_TRACE"))
{
}

StartupFrames &StartupFrames::instance()
{
    static StartupFrames frames;
    return frames;
}

StartupFrames *StartupFrames::create(QQmlEngine *, QJSEngine *)
{
    StartupFrames *frames = &instance();
    QQmlEngine::setObjectOwnership(frames, QQmlEngine::CppOwnership);
    return frames;
}

void StartupFrames::watch(QQuickWindow *window)
{
    if (!window)
        return;
    m_window = window;
    // Direct: the render thread reports the moment the frame is on screen, not when the UI thread
    // gets round to it.
    connect(window, &QQuickWindow::beforeSynchronizing, this, &StartupFrames::onSynchronizing, Qt::DirectConnection);
    connect(window, &QQuickWindow::frameSwapped, this, &StartupFrames::onFrameSwapped, Qt::DirectConnection);
}

void StartupFrames::screenComplete(const QString &label)
{
    if (!m_tracing)
        return;
    QMutexLocker lock(&m_mutex);
    if (m_screenTraced || !m_pendingScreen.isEmpty() || !m_syncedScreen.isEmpty())
        return;
    m_pendingScreen = label;
}

void StartupFrames::onSynchronizing()
{
    QMutexLocker lock(&m_mutex);
    if (m_syncedScreen.isEmpty())
        m_syncedScreen = std::exchange(m_pendingScreen, QString());
}

void StartupFrames::onFrameSwapped()
{
    if (!m_firstFrameDrawn.exchange(true)) {
        if (m_tracing)
            traceDrawn(QStringLiteral("first frame"));
        QMetaObject::invokeMethod(this, &StartupFrames::firstFrame, Qt::QueuedConnection);
        if (!m_tracing) {
            stopWatching();
            return;
        }
    }
    QString screen;
    {
        QMutexLocker lock(&m_mutex);
        if (m_syncedScreen.isEmpty())
            return;
        screen = std::exchange(m_syncedScreen, QString());
        m_screenTraced = true;
    }
    traceDrawn(screen);
    stopWatching();
}

void StartupFrames::stopWatching()
{
    // Nothing left to learn from later frames: they should not pay for this.
    if (QQuickWindow *window = m_window.loadRelaxed()) {
        disconnect(window, &QQuickWindow::beforeSynchronizing, this, &StartupFrames::onSynchronizing);
        disconnect(window, &QQuickWindow::frameSwapped, this, &StartupFrames::onFrameSwapped);
    }
}

} // namespace mosswick
