#pragma once

#include "core/platform/elevation.h"
#include "core/utils/path_style.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace mosswick {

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
