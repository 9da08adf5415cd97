// The executable on Linux: picks the application object for the run mode, keeps one running
// instance per user session, and hands the arguments to the application module's entry.

#include "app_main.h"
#include "application_startup.h"
#include "core/platform/deep_link_stream.h"
#include "core/utils/console.h"
#include "helper_start.h"
#include "link_hand_off.h"
#include "single_instance.h"
#include "url_scheme_registration.h"
#include "window_activation.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QGuiApplication>
#include <QSslSocket>
#include <QThreadPool>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(MosswickPlugin)

namespace {

QCoro::Task<> handOffAndQuit(mosswick::SingleInstance &instance, QString link)
{
    co_await instance.handOff(std::move(link));
    // Whether or not the running instance answered: this start is done.
    QCoreApplication::exit(0);
}

// The scheme's default handler is set by a child process; it waits for the window's first frame
// (or a few seconds, should none come) so that it does not compete with the start-up for the CPU.
QCoro::Task<> untilFirstFrame()
{
    if (mosswick::firstFrameDrawn())
        co_return;
    // One timer ends the wait either way. Not qCoro's wait for a signal with a time limit: when its
    // limit passes first, a first frame drawn later reaches the freed wait.
    QTimer done;
    done.setSingleShot(true);
    mosswick::afterFirstFrame(&done, [&done] { done.start(0); });
    done.start(std::chrono::seconds(5));
    co_await done;
}

} // namespace

int main(int argc, char *argv[])
{
    // The arguments after the program name, taken before Qt removes the options it knows.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    // The helper must start fast and headless: it never brings up Qt Gui, and it runs beside the
    // main instance without touching the single-instance rule.
    if (mosswick::isInstallerHelperStart(arguments)) {
        mosswick::keepHelperHeapSmall();
        QCoreApplication application(argc, argv);
        return mosswick::runInstallerHelper(arguments, mosswick::appMain);
    }

    mosswick::SingleInstance instance(mosswick::SingleInstance::defaultRuntimeFolder());
    if (!instance.claim()) {
        // A later start: no user interface, only the hand-off.
        QCoreApplication application(argc, argv);
        const QString link = mosswick::LinkHandOff::linkFromArguments(arguments);
        QTimer::singleShot(0, &application, [&instance, link] { handOffAndQuit(instance, link); });
        application.exec();
        return 0;
    }

    QGuiApplication application(argc, argv);
    // The session's connection needs the TLS library soon; loading and initialising it takes a
    // noticeable time, so a worker does it once the first frame is drawn (before that, the CPU
    // is better spent on the window; a connection that gets there first loads it itself).
    mosswick::afterFirstFrame(&application,
                              [] { QThreadPool::globalInstance()->start([] { QSslSocket::supportsSsl(); }); });
    if (!instance.listen())
        mosswick::consoleLine(QStringLiteral("Later starts cannot reach this instance: ") + instance.serverName());
    // Links reach the application through its deep-link stream: the one this start carries and
    // those that later starts hand over.
    mosswick::LinkHandOff &handOff = mosswick::LinkHandOff::instance();
    mosswick::DeepLinkStream &stream = mosswick::DeepLinkStream::instance();
    handOff.setInitialLink(mosswick::LinkHandOff::linkFromArguments(arguments));
    stream.setInitialLink(handOff.initialLink());
    QObject::connect(&handOff, &mosswick::LinkHandOff::linkReceived, &stream, &mosswick::DeepLinkStream::deliver);
    QObject::connect(&instance, &mosswick::SingleInstance::messageReceived, &handOff,
                     [&handOff](const QString &link) {
                         // Never the link itself: its query carries the authorization code.
                         mosswick::consoleLine(QStringLiteral("Received link from another instance"));
                         mosswick::raiseAndActivateWindows();
                         if (!link.isEmpty())
                             handOff.deliver(link);
                     });

    auto registration = mosswick::registerUrlScheme(untilFirstFrame);
    auto entry = mosswick::appMain(arguments);
    return application.exec();
}
