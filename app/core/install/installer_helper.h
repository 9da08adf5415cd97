#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace mosswick {

class LogService;
class TrustedFolder;
struct RemovalCheck;

// The headless mode of an elevated copy of the program: extracts one archive (or several, each on
// its own) into a folder or removes a list of paths on behalf of the main instance, logs each
// step, prints one line (per archive) and ends the process with 0 (success) or 1 (failure).
class InstallerHelper
{
public:
    using Options = QMap<QString, QString>;

    InstallerHelper() = delete;

    // The helper start's run once the log is up (startLog): every path ends the process.
    static void run(const QStringList &arguments);
    // Dispatches on --mode; every path ends the process.
    static void handleInstallation(const QStringList &arguments);
    static Options parseArgs(const QStringList &arguments);

    static void handleInstall(const Options &options, LogService &log);
    // An install command line naming several archives (helperCommandLine::installItems): each is
    // installed on its own, as install does, whatever happened to the others. Each success prints
    // "Installation completed: " + output folder, each failure "Error installing " + zip path +
    // ": " + the reason on standard error; exits 0 only when every archive went in.
    static void handleInstalls(const QStringList &arguments, LogService &log);
    // Raises on failure; files already written stay. Refuses (raises, before writing anything) an
    // output folder other than the configured plugin extensions folder, one whose folders someone
    // without rights could change, and an archive whose digest is not expectedSha256 (when given).
    static void install(const QString &zipPath, const QString &outputFolder, LogService &log);
    static void install(const QString &zipPath, const QString &outputFolder, LogService &log,
                        const QString &expectedSha256);

    static void handleUninstall(const Options &options, LogService &log);
    // Raises, removing nothing, when a path is relative, has a "." or ".." piece or lies outside the
    // configured plugin extensions and MediaCore folders. Failures of single paths are logged and
    // skipped.
    static void uninstall(const QStringList &paths, LogService &log);


private:
    static void exitProcess(int code);
    static TrustedFolder openTarget(const QString &outputFolder);
    static void removeChecked(const RemovalCheck &check, const QString &path, LogService &log);
};

} // namespace mosswick
