/*
 * Carries out an install or an uninstall described by command-line arguments and reports the
 * outcome through the log, the console and the exit code. handleInstallation picks a handler by
 * the mode; the handler checks its parameters, calls install() or uninstall(), and ends the
 * process with 0 or 1. Those two throw instead of exiting, which lets handleInstalls go on to the
 * next archive after a failure. An install opens the target folder, takes a private copy of the
 * archive and extracts that copy through StagedInstall. An uninstall checks the whole list of
 * paths before it removes the first one.
 */
#include "installer_helper.h"

#include "archive_extraction.h"
#include "helper_archive.h"
#include "helper_command_line.h"
#include "staged_install.h"
#include "core/log/log_service.h"
#include "core/platform/linked_path.h"
#include "core/utils/console.h"
#include "core/utils/fs_path.h"
#include "removal_scope.h"
#include "zip_archive.h"

#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace mosswick {

namespace fs = std::filesystem;

namespace {

const QString tag = QStringLiteral("InstallerHelper");

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// A whole tree, links removed as links and never followed (a junction inside an extension folder
// must not take the folder it points at with it).
void removeTree(const fs::path &folder)
{
    for (const fs::directory_entry &entry : fs::directory_iterator(folder)) {
        // The link test has to come first: is_directory() follows a symbolic link, so a link to a
        // folder would otherwise be walked into and the contents of its target removed.
        if (isLink(entry.path(), &entry))
            removeLink(entry.path());
        else if (entry.is_directory())
            removeTree(entry.path());
        else
            fs::remove(entry.path());
    }
    // Removes only an empty folder. These fs::remove calls throw on failure, so the first entry
    // that cannot go ends the walk, and what was removed before it stays removed.
    fs::remove(folder);
}

} // namespace

// std::exit does not unwind the stack, so locals still alive in the callers are not destroyed. The
// handlers therefore call this after install() or uninstall() has returned or thrown, when the
// archive copy and the folder opened there are already released.
void InstallerHelper::exitProcess(int code)
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}

InstallerHelper::Options InstallerHelper::parseArgs(const QStringList &arguments)
{
    Options options;
    const auto isOption = [](const QString &argument) { return argument.startsWith(QLatin1String("--")); };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // An argument that is neither an option nor an option's value is passed over without an
        // error.
        if (!isOption(argument))
            continue;
        // An option at the end, or one followed by another option, has no value of its own and is
        // entered as "true": "--a --b x" gives "--a" the value "true" and "--b" the value "x".
        if (i + 1 >= arguments.size() || isOption(arguments.at(i + 1))) {
            options.insert(argument, QStringLiteral("true"));
            continue;
        }
        options.insert(argument, arguments.at(i + 1));
        ++i;
    }
    return options;
}

void InstallerHelper::run(const QStringList &arguments)
{
    const QString mainTag = QStringLiteral("Main");
    LogService &log = LogService::instance();
    log.info(QStringLiteral("Running in installer helper mode"), mainTag);
    try {
        handleInstallation(arguments);
        log.info(QStringLiteral("Installation completed successfully"), mainTag);
    } catch (const std::exception &error) {
        log.error(QStringLiteral("Installation failed"), mainTag, QString::fromUtf8(error.what()));
    }
}

void InstallerHelper::handleInstallation(const QStringList &arguments)
{
    LogService &log = LogService::instance();
    try {
        const Options options = parseArgs(arguments);
        // Without --mode the text "null" matches neither mode, so the run ends in the unknown mode
        // branch with exit code 1.
        const QString mode = options.value(helperCommandLine::modeOption, QStringLiteral("null"));
        if (mode == helperCommandLine::installMode) {
            // The option map does not keep which folder and digest belong to which archive, so
            // several archives are read from the ordered arguments instead. The larger count
            // decides: two --zip-path with one --output-path count as 2 and go to handleInstalls,
            // which refuses them as incomplete rather than installing one.
            if (helperCommandLine::installCount(arguments) > 1)
                handleInstalls(arguments, log);
            else
                handleInstall(options, log);
        } else if (mode == helperCommandLine::uninstallMode) {
            handleUninstall(options, log);
        } else {
            log.error(QStringLiteral("Unknown mode: ") + mode, tag);
            consoleErrorLine(QStringLiteral("Unknown mode: ") + mode);
            exitProcess(1);
        }
    } catch (const std::exception &error) {
        // Catches what the handlers did not turn into an exit code themselves, such as an
        // exception from reading the removal scope or the argument list.
        log.error(QStringLiteral("Fatal error in installer helper"), tag, errorText(error));
        consoleErrorLine(QStringLiteral("Fatal error: ") + errorText(error));
        exitProcess(1);
    }
}

void InstallerHelper::handleInstall(const Options &options, LogService &log)
{
    if (!options.contains(helperCommandLine::zipPathOption) || !options.contains(helperCommandLine::outputPathOption)) {
        log.error(QStringLiteral("Missing required parameters"), tag);
        consoleErrorLine(QStringLiteral("Missing --zip-path or --output-path"));
        exitProcess(1);
        return;
    }
    const QString zipPath = options.value(helperCommandLine::zipPathOption);
    const QString outputFolder = options.value(helperCommandLine::outputPathOption);
    std::error_code existsError;
    // Only gives a plainer message for a missing file. The error_code overload does not throw, and
    // it follows links, so a dangling link is reported as not found too. takeArchive opens and
    // judges the file itself, so nothing later may rely on this answer.
    if (!fs::exists(toFsPath(zipPath), existsError)) {
        log.error(QStringLiteral("Source ZIP file not found: ") + zipPath, tag);
        consoleErrorLine(QStringLiteral("Source ZIP file not found: ") + zipPath);
        exitProcess(1);
        return;
    }
    try {
        // Without --sha256 the value is an empty string, and takeArchive then compares no digest.
        install(zipPath, outputFolder, log, options.value(helperCommandLine::digestOption));
    } catch (const std::exception &error) {
        log.error(QStringLiteral("Installation failed"), tag, errorText(error));
        consoleErrorLine(QStringLiteral("Error installing: ") + errorText(error));
        exitProcess(1);
        return;
    }
    log.info(QStringLiteral("Installation completed successfully: ") + outputFolder, tag);
    consoleLine(QStringLiteral("Installation completed: ") + outputFolder);
    exitProcess(0);
}

void InstallerHelper::handleInstalls(const QStringList &arguments, LogService &log)
{
    const qsizetype count = helperCommandLine::installCount(arguments);
    // installItems also gives nothing above the limit, but that would be reported as missing
    // parameters. Checking the count first gives the real reason: 65 archives are refused with "65
    // (at most 64)", and 64 pass.
    if (count > helperCommandLine::mostInstallsPerRun) {
        const QString text = QStringLiteral("Too many archives in one run: %1 (at most %2)")
                                 .arg(count)
                                 .arg(helperCommandLine::mostInstallsPerRun);
        log.error(text, tag);
        consoleErrorLine(text);
        exitProcess(1);
        return;
    }
    const std::optional<QList<HelperInstall>> items = helperCommandLine::installItems(arguments);
    // One misplaced piece refuses the whole run before the first archive is touched, even when the
    // pairs ahead of it are complete.
    if (!items) {
        log.error(QStringLiteral("Missing required parameters"), tag);
        consoleErrorLine(QStringLiteral("Missing --zip-path or --output-path"));
        exitProcess(1);
        return;
    }
    log.info(QStringLiteral("Installing %1 archives").arg(items->size()), tag);
    // A failed archive does not stop the ones after it. It only turns this to false, which makes
    // the exit code 1, while the archives that were installed stay in place.
    bool allInstalled = true;
    for (const HelperInstall &item : *items) {
        log.info(QStringLiteral("Installing ") + item.zipPath, tag);
        QString failure;
        std::error_code existsError;
        if (!fs::exists(toFsPath(item.zipPath), existsError)) {
            failure = QStringLiteral("Source ZIP file not found: ") + item.zipPath;
        } else {
            try {
                install(item.zipPath, item.outputFolder, log, item.sha256);
            } catch (const std::exception &error) {
                failure = errorText(error);
            }
        }
        if (failure.isEmpty()) {
            log.info(QStringLiteral("Installation completed successfully: ") + item.outputFolder, tag);
            consoleLine(QStringLiteral("Installation completed: ") + item.outputFolder);
            continue;
        }
        allInstalled = false;
        // One line per archive: the starting instance finds each archive's reason by its path.
        failure.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1String("; "));
        log.error(QStringLiteral("Installation failed: ") + item.zipPath, tag, failure);
        consoleErrorLine(QStringLiteral("Error installing ") + item.zipPath + QStringLiteral(": ") + failure);
    }
    exitProcess(allInstalled ? 0 : 1);
}

// Both checks report in the same "Refusing to write to" form. The scope check runs first, so a
// folder outside the scope is never passed to TrustedFolder::open.
TrustedFolder InstallerHelper::openTarget(const QString &outputFolder)
{
    // Whatever the command line says, an install with rights writes only into the plugin extensions
    // folder of this program's own configuration, and only when no one without rights can change
    // any folder on the way to it.
    if (const std::optional<QString> refusal = installRefusal(outputFolder, RemovalScope::configured()))
        throw Error(QStringLiteral("Refusing to write to %1: %2").arg(outputFolder, *refusal));
    try {
        return TrustedFolder::open(outputFolder, true);
    } catch (const FileSystemError &refusal) {
        // Only a FileSystemError is reworded as a refusal; an exception of another type passes
        // through unchanged.
        throw Error(QStringLiteral("Refusing to write to %1: %2").arg(outputFolder, refusal.text()));
    }
}

// The form without a digest: the empty string turns the comparison off, while the other checks on
// the archive and the target folder still apply.
void InstallerHelper::install(const QString &zipPath, const QString &outputFolder, LogService &log)
{
    install(zipPath, outputFolder, log, QString());
}

// The order matters: the target is accepted first, because takeArchive puts its copy into that
// folder and measures the free space there, and the archive is opened only from that copy.
// Failures are logged here and thrown on, leaving the console text and the exit code to the
// handlers.
void InstallerHelper::install(const QString &zipPath, const QString &outputFolder, LogService &log,
                              const QString &expectedSha256)
{
    try {
        std::error_code error;
        // Read before openTarget, so the warning below tells how the folder stood before this run
        // opened it.
        const bool existed = fs::is_directory(toFsPath(outputFolder), error);
        const TrustedFolder target = openTarget(outputFolder);
        if (existed)
            log.warning(QStringLiteral("Output directory already exists"));
        // ZipArchive is given the verified copy, not the file at zipPath, so a change to the
        // original after this point does not reach the extraction.
        ZipArchive archive(takeArchive(zipPath, target, expectedSha256), zipPath);
        ExtractionSummary summary;
        try {
            // The callback thins out progress: a call with 20 is logged, one with 21 is not.
            summary = StagedInstall::install(archive, outputFolder, [&log](int files) {
                if (files % 10 == 0)
                    log.info(QStringLiteral("Extracted %1 files so far...").arg(files), tag);
            });
        } catch (const EntryExtractionError &failure) {
            // The entry's name is logged here because the outer handler logs only the general
            // error text.
            log.error((failure.isDirectory ? QStringLiteral("Failed to create directory: ")
                                           : QStringLiteral("Failed to extract file: ")) +
                          failure.entryName,
                      tag, failure.text());
            // Throws the same exception object on, so its type and details are kept for the
            // handlers above.
            throw;
        }
        log.info(QStringLiteral("Extraction completed: %1 files, %2 directories")
                     .arg(summary.files)
                     .arg(summary.directories),
                 tag);
    } catch (const std::exception &error) {
        log.error(QStringLiteral("Error during installation process"), tag, errorText(error));
        throw;
    }
}

void InstallerHelper::handleUninstall(const Options &options, LogService &log)
{
    if (!options.contains(helperCommandLine::pathsOption)) {
        log.error(QStringLiteral("Missing --paths parameter"), tag);
        consoleErrorLine(QStringLiteral("Missing --paths"));
        exitProcess(1);
        return;
    }
    try {
        // split keeps empty pieces: "a,,b" becomes three paths, and the empty one goes through
        // checkRemoval like the others.
        uninstall(options.value(helperCommandLine::pathsOption).split(QLatin1Char(',')), log);
    } catch (const std::exception &error) {
        log.error(QStringLiteral("Uninstallation failed"), tag, errorText(error));
        consoleErrorLine(QStringLiteral("Error uninstalling: ") + errorText(error));
        exitProcess(1);
        return;
    }
    consoleLine(QStringLiteral("Uninstallation completed"));
    exitProcess(0);
}

// Works in three passes: check all paths, clear an unfinished install, then remove. A refusal in
// the first pass throws before anything on disk has changed, and handleUninstall turns it into
// exit code 1.
void InstallerHelper::uninstall(const QStringList &paths, LogService &log)
{
    log.info(QStringLiteral("Starting uninstallation of %1 paths").arg(paths.size()), tag);
    // Every path is checked before anything goes: the list comes from a record the user can edit,
    // so one path outside our folders refuses the whole run.
    const RemovalScope scope = RemovalScope::configured();
    // Holds one result for each path in the same order, so checked.at(i) below belongs to
    // paths.at(i). Skipping a path in this loop would shift the pairs.
    QList<RemovalCheck> checked;
    for (const QString &path : paths) {
        RemovalCheck check = checkRemoval(path, scope);
        if (!check.refusal.isEmpty())
            throw Error(QStringLiteral("Refusing to remove %1: %2").arg(path, check.refusal));
        checked.append(std::move(check));
    }
    // An install of the item killed in the middle of its swap is undone first: its previous
    // version comes back from the staging folder and goes with the rest, and nothing stays behind.
    const QString stage = StagedInstall::stagingFolderOfFiles(scope.extensionsFolder, paths);
    // Recovery changes the extensions folder itself, so it runs only when there is a staging
    // folder on disk and TrustedFolder has no objection to the extensions folder.
    if (!stage.isEmpty() && QFileInfo::exists(stage) && !TrustedFolder::refusal(scope.extensionsFolder)) {
        try {
            StagedInstall::recover(stage, scope.extensionsFolder);
            log.info(QStringLiteral("Cleared an unfinished installation: ") + stage, tag);
        } catch (const std::exception &error) {
            // A failed recovery does not end the run; the listed paths are still removed below.
            log.error(QStringLiteral("Failed to clear an unfinished installation: ") + stage, tag, errorText(error));
        }
    }
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString &path = paths.at(i);
        log.info(QStringLiteral("Processing path %1: %2").arg(i).arg(path), tag);
        // Each path has its own try, so one that cannot be removed is logged and the next is still
        // processed.
        try {
            removeChecked(checked.at(i), path, log);
        } catch (const std::exception &error) {
            log.error(QStringLiteral("Failed to remove path: ") + path, tag, errorText(error));
        }
    }
    log.info(QStringLiteral("Uninstallation process completed"), tag);
}

// A link is removed as a link, never followed. The MediaCore folder is shared with other vendors'
// plug-ins: there only the listed files go, then the folders they leave empty, never a whole tree.
void InstallerHelper::removeChecked(const RemovalCheck &check, const QString &path, LogService &log)
{
    const fs::path target = toFsPath(check.path);
    std::error_code error;
    // Describes the link itself, not what it points at, so a dangling link is still found and
    // removed.
    const fs::file_status status = fs::symlink_status(target, error);
    // A missing path may set the error code as well. It is let through here so that it ends as a
    // skip with a warning, not as a failure.
    if (error && status.type() != fs::file_type::not_found)
        throw FileSystemError(describeError(error));
    if (status.type() == fs::file_type::not_found) {
        log.warning(QStringLiteral("Path not found, skipping: ") + path);
        return;
    }
    const bool shared = check.area == RemovalArea::MediaCore;
    // A junction can carry the directory type, so isLink is asked as well. It then falls to the
    // next branch, which accepts the directory type for this case and removes the link alone.
    if (status.type() == fs::file_type::directory && !isLink(target)) {
        log.info(QStringLiteral("Removing directory: ") + path, tag);
        // In the shared area fs::remove takes only an empty folder. One that still has files in it
        // throws, stays as it is, and is logged by uninstall().
        if (shared)
            fs::remove(target);
        else
            removeTree(target);
        log.info(QStringLiteral("Directory removed successfully: ") + path, tag);
    } else if (status.type() == fs::file_type::regular || status.type() == fs::file_type::symlink ||
               status.type() == fs::file_type::directory) {
        log.info(QStringLiteral("Removing file: ") + path, tag);
        if (isLink(target))
            removeLink(target);
        else
            fs::remove(target);
        log.info(QStringLiteral("File removed successfully: ") + path, tag);
    } else {
        log.warning(QStringLiteral("Unknown entity type for path: ") + path);
        return;
    }
    // Parent folders are cleared only in the shared area; elsewhere the folder above the removed
    // path is left alone, even when it is now empty.
    if (!shared)
        return;
    const fs::path areaFolder = toFsPath(check.areaFolder);
    // Climbs from the removed path towards the area folder, which itself stays. With the area "/m"
    // and the removed file "/m/a/b/x", an emptied "b" goes; if "a" holds another file, the climb
    // ends there. A root is its own parent, so has_relative_path() also ends the loop at one.
    for (fs::path folder = target.parent_path(); folder != areaFolder && folder.has_relative_path();
         folder = folder.parent_path()) {
        // The climb ends at the first folder that is not inside the area, not empty, or cannot be
        // read or removed. None of this throws: the listed path is already gone, so a parent left
        // behind does not count as a failure.
        if (!isStrictlyInside(fromFsPath(folder), check.areaFolder, nativePathStyle()) || !fs::is_empty(folder, error) ||
            error || !fs::remove(folder, error))
            break;
        log.info(QStringLiteral("Removed emptied folder: ") + fromFsPath(folder), tag);
    }
}

} // namespace mosswick
