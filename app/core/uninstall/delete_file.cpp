#include "delete_file.h"

#include "core/errors.h"
#include "core/install/removal_scope.h"
#include "core/utils/worker_call.h"
#include "core/install/uac_service.h"
#include "core/record/installed_record.h"
#include "core/utils/console.h"
#include "core/utils/fs_path.h"
#include "uninstall_path_rules.h"

#include <QCoroTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace mosswick {

QCoro::Task<bool> Uninstaller::uninstall(QString recordFile, QString type, qint64 id, QString packsFolder)
{
    if (!QFileInfo::exists(recordFile)) {
        // Nothing was ever recorded: leave an empty record behind and change nothing.
        co_await InstalledRecord::ensureExists(recordFile);
        co_return false;
    }
    const QStringList files = co_await InstalledRecord::files(recordFile, type, id);
    const QString failure = co_await deleteInstalledFiles(files, type, std::move(packsFolder));

    QStringList remaining;
    for (const QString &path : files) {
        if (QFileInfo::exists(path)) {
            consoleLine(QStringLiteral("WARNING: File still exists after deletion: ") + path);
            remaining << path;
        }
    }
    consoleLine(QStringLiteral("All files deleted successfully: ")
                + (remaining.isEmpty() ? QStringLiteral("true") : QStringLiteral("false")));

    if (!remaining.isEmpty()) {
        // What is still on disk stays recorded, so that a later uninstall can still remove it.
        co_await InstalledRecord::keepFiles(recordFile, type, id, remaining);
        throw Error(failure.isEmpty() ? QStringLiteral("%1 of %2 files could not be removed, the first: %3")
                                            .arg(remaining.size())
                                            .arg(files.size())
                                            .arg(remaining.first())
                                      : failure);
    }
    co_await deleteInstalledInfo(std::move(recordFile), std::move(type), id);
    co_return true;
}

QCoro::Task<QString> Uninstaller::deleteInstalledFiles(QStringList installedFiles, QString type, QString packsFolder)
{
    if (installedFiles.isEmpty())
        co_return QString();
    try {
        if (type == QLatin1String("plugin"))
            co_return co_await deletePluginFiles(std::move(installedFiles));
        co_return co_await deletePackageFiles(std::move(installedFiles), std::move(packsFolder));
    } catch (const std::exception &failure) {
        consoleLine(QStringLiteral("ERROR: deleting files: ") + QString::fromUtf8(failure.what()));
        co_return QString::fromUtf8(failure.what());
    }
}

QCoro::Task<QString> Uninstaller::deleteFile(QStringList paths)
{
    QString firstFailure;
    for (const QString &path : paths) {
        QString failure;
        try {
            if (!QFileInfo(path).isFile())
                continue;
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
            QFile file(path);
            if (!file.remove())
                failure = file.errorString();
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        if (failure.isEmpty())
            continue;
        consoleLine(QStringLiteral("ERROR deleting file ") + path + QStringLiteral(": ") + failure);
        if (firstFailure.isEmpty())
            firstFailure = QStringLiteral("Cannot delete %1: %2").arg(path, failure);
    }
    co_return firstFailure;
}

// Packs.

namespace {

constexpr std::chrono::milliseconds settlePause{100};

// Every file below the folder, links and folders left for the removal of the whole folder.
void deleteFilesBelow(const QString &root)
{
    QDirIterator files(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = QDir::toNativeSeparators(files.next());
        QFile file(path);
        if (file.remove())
            consoleLine(QStringLiteral("Deleted file: ") + path);
        else
            consoleLine(QStringLiteral("Error deleting file ") + path + QStringLiteral(": ") + file.errorString());
    }
}

void removeFolder(const QString &root)
{
    std::error_code error;
    std::filesystem::remove_all(toFsPath(root), error);
    if (error)
        throw FileSystemError(QStringLiteral("Cannot remove %1: %2").arg(root, describeError(error)));
}

// Folders that the deleted files leave empty, deepest first, up to but not including the packs
// data folder. rmdir removes only empty folders, so anything else in them stays.
void removeEmptiedFolders(const QStringList &files, const QString &packsData, QChar separator)
{
    QStringList folders;
    for (const QString &file : files) {
        for (QString folder = file.left(file.lastIndexOf(separator));
             folder.startsWith(packsData + separator) && !folders.contains(folder);
             folder = folder.left(folder.lastIndexOf(separator)))
            folders.append(folder);
    }
    std::sort(folders.begin(), folders.end(),
              [separator](const QString &a, const QString &b) { return a.count(separator) > b.count(separator); });
    for (const QString &folder : folders)
        QDir().rmdir(folder);
}

} // namespace

void removeFolderForGood(const QString &folder)
{
    const QFileInfo info(folder);
    if (info.isDir() && !info.isSymLink() && !info.isJunction())
        deleteFilesBelow(folder);
    removeFolder(folder);
}

QCoro::Task<QString> deletePackageFiles(QStringList installedFiles, QString packsFolder)
{
    constexpr PathStyle style = nativePathStyle();
    // Folded, so that a recorded "Other\..\Mine\f" never makes Other the pack's folder. A record
    // that names anything outside the packs folder has been tampered with: nothing of it goes.
    QStringList normalised;
    for (const QString &path : installedFiles) {
        const std::optional<QString> inside = insidePacksFolder(path, packsFolder, style);
        if (!inside) {
            const QString refusal = QStringLiteral("Refusing to remove %1: it lies outside the packs folder %2").arg(path, packsFolder);
            consoleLine(refusal);
            co_return refusal;
        }
        normalised.append(*inside);
    }
    const std::optional<QString> root = findPackageRootDirectory(normalised, packsFolder, style);
    if (!root)
        co_return QString();
    QString failure;
    try {
        const QFileInfo rootInfo(*root);
        if (!rootInfo.isDir()) {
            // A pack whose first file lies directly in the packs folder has no folder of its own:
            // its files go one by one, with the folders they leave empty.
            failure = co_await Uninstaller::deleteFile(normalised);
            removeEmptiedFolders(normalised, lexicallyNormal(packsFolder, style), separatorOf(style));
            co_return failure;
        }
        // A linked root is removed as a link; nothing is deleted where it points.
        const bool listFiles = !rootInfo.isSymLink();
        co_await QCoro::sleepFor(settlePause);
        if (listFiles) {
            auto deleteFiles = [folder = *root] { deleteFilesBelow(folder); };
            co_await runOnWorker(std::move(deleteFiles));
        }
        co_await QCoro::sleepFor(settlePause);
        auto removeRoot = [folder = *root] { removeFolder(folder); };
        co_await runOnWorker(std::move(removeRoot));
        const bool stillThere = QFileInfo::exists(*root) || QFileInfo(*root).isSymLink();
        consoleLine(QStringLiteral("Directory still exists after deletion: ") +
                    (stillThere ? QStringLiteral("true") : QStringLiteral("false")));
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("ERROR deleting package directory: ") + QString::fromUtf8(error.what()));
        failure = QString::fromUtf8(error.what());
    }
    if (!failure.isEmpty())
        co_await Uninstaller::deleteFile(normalised);
    co_return failure;
}

// Plugins.

namespace {

void keepFirst(QString &first, const QString &failure)
{
    if (first.isEmpty())
        first = failure;
}

// What the helper is handed: each path checked here as the helper checks it again, its folders'
// links resolved. A path that fails is reported and left alone; refusal names the first.
QStringList checkedForHelper(const QStringList &paths, const RemovalScope &scope, QString &refusal)
{
    QStringList checked;
    for (const QString &path : paths) {
        const RemovalCheck check = checkRemoval(path, scope);
        if (check.refusal.isEmpty()) {
            checked.append(check.path);
        } else {
            consoleLine(QStringLiteral("Refusing to remove ") + path + QStringLiteral(": ") + check.refusal);
            keepFirst(refusal, QStringLiteral("Refusing to remove ") + path + QStringLiteral(": ") + check.refusal);
        }
    }
    return checked;
}

// A declined prompt or a failed helper leaves the paths in place; the caller must hear of it.
QCoro::Task<QString> removeWithRights(QStringList paths)
{
    try {
        if (!co_await UacService::uninstallWithElevation(std::move(paths)))
            co_return elevatedRemovalFailedText();
    } catch (const std::exception &failure) {
        consoleLine(QStringLiteral("Error during elevated deletion: ") + QString::fromUtf8(failure.what()));
        co_return QString::fromUtf8(failure.what());
    }
    co_return QString();
}

// The recorded files under the shared MediaCore folder, all in one helper run; the helper then
// removes the folders they leave empty.
QCoro::Task<QString> deleteMediaCoreFiles(QStringList files, RemovalScope scope)
{
    QStringList present;
    for (const QString &file : files) {
        const QFileInfo info(file);
        if (info.exists() || info.isSymLink())
            present.append(file);
        else
            consoleLine(QStringLiteral("File does not exist: ") + file);
    }
    QString failure;
    const QStringList checked = checkedForHelper(present, scope, failure);
    if (!checked.isEmpty())
        keepFirst(failure, co_await removeWithRights(checked));
    co_return failure;
}

} // namespace

QString elevatedRemovalFailedText()
{
    return QStringLiteral("Uninstallation cancelled or failed. Please try again with administrator privileges.");
}

QCoro::Task<QString> deletePluginFiles(QStringList installedFiles)
{
    QString failure;
    constexpr PathStyle style = nativePathStyle();
    const RemovalScope scope = RemovalScope::configured();
    const PluginGroups groups = pluginGroups(installedFiles, style, scope);
    consoleLine(QStringLiteral("Starting plugin uninstallation process..."));
    for (const QString &path : groups.ignored)
        consoleLine(QStringLiteral("Not removing a path outside the plugin folders: ") + path);
    if (!groups.cep.isEmpty()) {
        consoleLine(QString());
        consoleLine(QStringLiteral("Step 1: Deleting CEP extension directories..."));
        for (const QString &folder : groups.cep)
            keepFirst(failure, co_await deleteDirectory(folder));
    }
    if (!groups.mediaCore.isEmpty()) {
        consoleLine(QString());
        consoleLine(QStringLiteral("Step 2: Deleting MediaCore directory..."));
        keepFirst(failure, co_await deleteMediaCoreFiles(groups.mediaCore, scope));
    }
    co_return failure;
}

QCoro::Task<QString> deleteDirectory(QString folder)
{
    try {
        if (!QFileInfo(folder).isDir()) {
            consoleLine(QStringLiteral("Directory does not exist: ") + folder);
            co_return QString();
        }
        QString failure;
        const QStringList checked = checkedForHelper({folder}, RemovalScope::configured(), failure);
        if (!checked.isEmpty())
            keepFirst(failure, co_await removeWithRights(checked));
        co_return failure;
    } catch (const std::exception &failure) {
        consoleLine(QStringLiteral("Error processing directory ") + folder + QStringLiteral(": ") +
                    QString::fromUtf8(failure.what()));
        co_return QString::fromUtf8(failure.what());
    }
}

} // namespace mosswick
