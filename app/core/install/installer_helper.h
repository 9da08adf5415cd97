#pragma once

#include <QMap>
#include <QString>
#include <QStringList>


namespace mosswick {

class LogService;
struct RemovalCheck;

// The helper's option naming the log folder of the process that started it.
inline const QString helperLogFolderOption = QStringLiteral("--log-dir");

// The headless mode of an elevated copy of the program: extracts one archive into a folder or
// removes a list of paths on behalf of the main instance, logs each step, prints one line and
// ends the process with 0 (success) or 1 (failure).
class InstallerHelper
{
public:
    using Options = QMap<QString, QString>;

    InstallerHelper() = delete;

    // Dispatches on --mode; every path ends the process.
    static void handleInstallation(const QStringList &arguments);
    static Options parseArgs(const QStringList &arguments);

    static void handleInstall(const Options &options, LogService &log);
    // Raises on failure; files already written stay.
    static void install(const QString &zipPath, const QString &outputFolder, LogService &log);

    static void handleUninstall(const Options &options, LogService &log);
    // Raises, removing nothing, when a path is relative, has a "." or ".." piece or lies outside the
    // configured plugin extensions and MediaCore folders. Failures of single paths are logged and
    // skipped.
    static void uninstall(const QStringList &paths, LogService &log);


private:
    static void exitProcess(int code);
    static void removeChecked(const RemovalCheck &check, const QString &path, LogService &log);
};

} // namespace mosswick
