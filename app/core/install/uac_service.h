#pragma once

#include "core/install/helper_command_line.h"
#include "core/platform/elevation.h"
#include "core/utils/path_style.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

namespace mosswick {

// The outcome of one archive of an elevated install run.
struct ElevatedInstallResult
{
    bool installed = false;
    // Why it is not installed: the helper's reason where it could be read, else the text of a
    // cancelled or failed run (UacService::installFailedText). Empty when installed.
    QString failure;
};

// Starts the program's own executable with administrator rights in helper mode and waits for it.
// Windows: PowerShell's Start-Process -Verb RunAs raises the consent prompt. POSIX: a process that
// is already root starts the helper directly, any other goes through pkexec.
class UacService
{
public:
    using Command = ElevatedCommand;

    UacService() = delete;

    // True only when the elevated helper ended with exit code 0; a declined prompt is false.
    // sha256: the archive's digest as the application verified it; the helper extracts only bytes
    // with that digest (empty: none is handed over).
    static QCoro::Task<bool> installWithElevation(QString zipPath, QString outputFolder, QString sha256 = {});
    // Refuses (raises) a path with a comma: the helper's --paths cannot carry one.
    static QCoro::Task<bool> uninstallWithElevation(QStringList paths);
    static QCoro::Task<bool> runWithElevation(QString executable, QStringList arguments);

    // One elevated run as runWithElevation, with what the started program wrote on its standard
    // error (on Windows that of PowerShell, never the helper's: Start-Process -Verb RunAs hands
    // back only the exit code).
    struct Run
    {
        bool succeeded = false; // what runWithElevation answers
        QString standardError;
    };
    static QCoro::Task<Run> runWithElevationCapturing(QString executable, QStringList arguments);

    // Every archive in ONE elevated helper run (one consent prompt; more than
    // helperCommandLine::mostInstallsPerRun take a run per that many). One result per item, in
    // order. Exit code 0: all installed. Otherwise each item is looked at on disk
    // (isArchiveInPlace, on a worker thread): in place is installed, else failed with the helper's
    // "Error installing <zip>: " reason when its standard error was readable, else
    // installFailedText. A declined prompt fails every item not in place with installFailedText.
    // Raises only when the program cannot be started at all.
    static QCoro::Task<QList<ElevatedInstallResult>> installAllWithElevation(QList<HelperInstall> items);
    // What an elevated install that failed without a reason says.
    static QString installFailedText();
    // The reason the helper gave on its standard error for this archive of a run with several;
    // empty when it gave none.
    static QString helperFailureOf(const QString &standardError, const QString &zipPath);

    static QStringList installArguments(const QString &zipPath, const QString &outputFolder,
                                        const QString &sha256 = {});
    static QStringList uninstallArguments(const QStringList &paths);
    // The written -ArgumentList text (elevationArgumentListText).
    static QString argumentListText(const QStringList &arguments);
    // elevationCommand of the platform.
    static Command elevationCommand(const QString &executable, const QStringList &arguments, PathStyle platform,
                                    bool alreadyElevated, const QString &systemRoot);

    // The running program's executable unless one was set (tests start the built program).
    static QString executablePath();
    static void setExecutablePath(const QString &path);
};

} // namespace mosswick
