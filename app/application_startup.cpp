#include "application_startup.h"

#include "core/net/extra_trust.h"
#include "core/auth/session_service.h"
#include "core/install/staged_install.h"
#include "core/platform/private_folder.h"
#include "core/uninstall/pack_holding.h"
#include "core/utils/console.h"
#include "config/app_config.h"
#include "pages/app_navigator.h"
#include "pages/startup_frames.h"
#include "shared/notification_center_notifier.h"
#include "shared/qml_network_access_manager_factory.h"
#include "theme/theme_setup.h"

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace mosswick {

QCoro::Task<> startApplication()
{
    // Before the first connection: a development build may be pointed at a stand-in under its own CA.
    trustExtraCertificateAuthorities();
    // The session starts its initial status check and its connection as soon as it exists.
    SessionService::instance();
    // The services reach the screens and the banners through these two.
    AppNavigator::instance();
    NotificationCenterNotifier::install();

    setUpTheme();

    // Downloads that a crash or a kill left behind; on a worker, nothing waits for it.
    QThreadPool::globalInstance()->start([] {
        try {
            PrivateFolder::removeLeftovers(PrivateFolder::temporaryFolder(), QDateTime::currentDateTime());
        } catch (const std::exception &error) {
            consoleLine(QString::fromUtf8(error.what()));
        }
    });

    // A pack install killed half-way left a staging folder in the packs folder: finish or undo it
    // before anyone looks, off the UI thread.
    (void)QtConcurrent::run([] {
        try {
            StagedInstall::recoverAll(AppConfig::packsDataPath());
        } catch (const std::exception &failure) {
            consoleLine(QStringLiteral("Cannot clear up an interrupted install: ") + QString::fromUtf8(failure.what()));
        }
    });

    // Pack uninstalls that a quit or a kill ended within their undo window: their removal
    // completes now, never the other way. What is held is listed before any screen exists (a
    // pack uninstalled from now on is not among it); deleting it is a worker's.
    const QStringList heldRemovals = PackHolding::leftovers(AppConfig::packsDataPath());
    if (!heldRemovals.isEmpty()) {
        QThreadPool::globalInstance()->start([heldRemovals] { PackHolding::completeRemovals(heldRemovals); });
    }

    // The engine lives as long as the process: the window it shows is the application. The window
    // stays hidden until its ready action has sized and centred it.
    // Banners are kept between starts. The engine does not own its factory, which outlives it.
    static QmlNetworkAccessManagerFactory networkFactory;
    static std::unique_ptr<QQmlApplicationEngine> engine;
    engine = std::make_unique<QQmlApplicationEngine>();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine->setNetworkAccessManagerFactory(&networkFactory);
    QObject::connect(
        engine.get(), &QQmlApplicationEngine::objectCreationFailed, qApp,
        [] {
            consoleLine(QStringLiteral("The main window could not be created"));
            QCoreApplication::exit(1);
        },
        Qt::QueuedConnection);
    engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Mosswick/pages/AppWindow.qml")));
    // Loading is synchronous: the window exists now, hidden, and draws its first frame once shown.
    if (!engine->rootObjects().isEmpty())
        StartupFrames::instance().watch(qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst()));
    co_return;
}

bool firstFrameDrawn()
{
    return StartupFrames::instance().firstFrameDrawn();
}

void afterFirstFrame(QObject *context, std::function<void()> then)
{
    QObject::connect(&StartupFrames::instance(), &StartupFrames::firstFrame, context, std::move(then),
                     Qt::SingleShotConnection);
}

} // namespace mosswick
