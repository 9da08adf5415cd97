// The executable on Windows: the command line split by the Windows rules, one running instance
// per user session (a later start hands its link to the running window and ends with 0), COM
// and the console, then the hidden main window and the application module's entry.

#include "app_main.h"
#include "command_line.h"
#include "console_attachment.h"
#include "core/platform/deep_link_stream.h"
#include "core/utils/console.h"
#include "helper_start.h"
#include "host_identity.h"
#include "host_window.h"
#include "link_hand_off.h"
#include "single_instance_mutex.h"
#include "win32/url_scheme_registration.h"
#include "window_link_hand_off.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <QtQml/QQmlExtensionPlugin>

#include <windows.h>

#include <objbase.h>

#include <memory>
#include <optional>

Q_IMPORT_QML_PLUGIN(MosswickPlugin)

namespace {

QStringList toQStringList(const std::vector<std::string> &arguments)
{
    QStringList list;
    list.reserve(static_cast<qsizetype>(arguments.size()));
    for (const std::string &argument : arguments)
        list.append(QString::fromUtf8(argument.data(), static_cast<qsizetype>(argument.size())));
    return list;
}

// The application's window appears once its module has loaded; it then becomes the content of
// the host window. Looked for on the event loop, so that nothing waits, and for as long as it
// takes: a slow start still gets its window.
void attachApplicationWindow(mosswick::HostWindow &host)
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->inherits("QQuickWindow")) {
            host.attachQtContent(window);
            return;
        }
    }
    QTimer::singleShot(50, qApp, [&host] { attachApplicationWindow(host); });
}

} // namespace

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    namespace win32 = mosswick::win32;

    // 1. The arguments after the program, as UTF-8.
    const std::vector<std::string> utf8Arguments = win32::processEntryArguments();
    const bool helper = win32::isInstallerHelperStart(utf8Arguments);

    // 2-3. One instance per session; the helper runs beside it and never touches the mutex.
    std::optional<win32::SingleInstanceMutex> mutex;
    if (!helper) {
        mutex.emplace(win32::singleInstanceMutexName);
        if (mutex->alreadyExisted()) {
            if (HWND running = win32::findRunningWindow()) {
                // The running instance may take the foreground from this start.
                DWORD processId = 0;
                GetWindowThreadProcessId(running, &processId);
                AllowSetForegroundWindow(processId);
                win32::activateWindow(running);
                win32::handOffLink(running, win32::linkFromArguments(utf8Arguments));
            }
            mutex->close();
            return 0;
        }
    }

    // 4-5. A single-threaded COM apartment on this thread; output to the console of whoever
    // started the program.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    win32::attachConsole();

    const QStringList arguments = toQStringList(utf8Arguments);
    // Qt reads the real command line itself on Windows; it gets only the program here.
    int argc = 1;
    char program[] = "Mosswick";
    char *argv[] = {program, nullptr};

    if (helper) {
        // Headless: no window, no Qt Gui. The application module ends the process itself.
        QCoreApplication application(argc, argv);
        const int code = mosswick::runInstallerHelper(arguments, mosswick::appMain);
        if (SUCCEEDED(com))
            CoUninitialize();
        return code;
    }

    QGuiApplication application(argc, argv);
    auto host = std::make_unique<mosswick::HostWindow>();
    // 7-8. The window starts hidden; the application shows it when its first frame is ready.
    if (!host->createWindow(win32::hostWindowTitle, {10, 10}, {1280, 720})) {
        mutex.reset();
        if (SUCCEEDED(com))
            CoUninitialize();
        return 1;
    }
    host->setQuitWhenClosed(true);

    // Links reach the application through its deep-link stream: the one this start carries and
    // those that later starts hand over (HostWindow).
    mosswick::LinkHandOff &handOff = mosswick::LinkHandOff::instance();
    mosswick::DeepLinkStream &stream = mosswick::DeepLinkStream::instance();
    handOff.setInitialLink(mosswick::LinkHandOff::linkFromArguments(arguments));
    stream.setInitialLink(handOff.initialLink());
    QObject::connect(&handOff, &mosswick::LinkHandOff::linkReceived, &stream, &mosswick::DeepLinkStream::deliver);
    // Every start points the scheme at the executable that runs now.
    if (!win32::registerUrlScheme(win32::runningExecutablePath()))
        mosswick::consoleLine(QStringLiteral("The nameapp scheme could not be registered"));

    auto entry = mosswick::appMain(arguments);
    QTimer::singleShot(0, &application, [&host] { attachApplicationWindow(*host); });

    // 9. Qt runs the message loop; the quit message posted when the window is destroyed ends it
    // with 0, an application window that cannot be created with 1.
    const int code = application.exec();

    // 10.
    host.reset();
    if (SUCCEEDED(com))
        CoUninitialize();
    mutex.reset();
    return code;
}
