// The Windows program's entry for an installer helper start, without the user interface: the
// steps of host/windows/main_windows.cpp that a helper start takes (the command line split by the
// Windows rules, COM, the console, a QCoreApplication), then the application module's helper run.
// The host's entry itself needs Qt Gui, Qt Quick and QCoro, which this build does not have.

#include "command_line.h"
#include "console_attachment.h"
#include "core/install/installer_helper.h"
#include "core/log/start_log.h"
#include "core/utils/console.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <windows.h>

#include <objbase.h>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    namespace win32 = mosswick::win32;

    const std::vector<std::string> utf8Arguments = win32::processEntryArguments();
    if (!win32::isInstallerHelperStart(utf8Arguments)) {
        win32::attachConsole();
        mosswick::consoleErrorLine(QStringLiteral("This build runs only the installer helper mode"));
        return 1;
    }

    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    win32::attachConsole();

    QStringList arguments;
    for (const std::string &argument : utf8Arguments)
        arguments.append(QString::fromUtf8(argument.data(), static_cast<qsizetype>(argument.size())));
    int argc = 1;
    char program[] = "Mosswick";
    char *argv[] = {program, nullptr};
    QCoreApplication application(argc, argv);

    // The application module's helper branch (appMain): the log, then the run, which ends the
    // process with its outcome.
    const mosswick::StartArguments start = mosswick::startArguments(arguments);
    mosswick::startLog(start);
    mosswick::InstallerHelper::run(start.arguments);

    // A run that comes back never reported an outcome (runInstallerHelper).
    mosswick::consoleErrorLine(QStringLiteral("Installer helper ended without an outcome"));
    if (SUCCEEDED(com))
        CoUninitialize();
    return 1;
}
