#include "delete_package_files.h"

#include "core/errors.h"
#include "core/install/worker_call.h"
#include "core/utils/console.h"
#include "core/utils/fs_path.h"
#include "delete_file.h"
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

QCoro::Task<QString> deletePackageFiles(QStringList installedFiles)
{
    constexpr PathStyle style = nativePathStyle();
    // Folded, so that a recorded "Other\..\Mine\f" never makes Other the pack's folder.
    QStringList normalised;
    for (const QString &path : installedFiles)
        normalised.append(foldedInstalledPath(path, style));
    const std::optional<QString> root = findPackageRootDirectory(normalised, style);
    if (!root)
        co_return co_await DeleteFile::deleteFile(normalised);
    QString failure;
    try {
        const QFileInfo rootInfo(*root);
        if (!rootInfo.isDir()) {
            // A pack whose first file lies directly in the packs folder has no folder of its own:
            // its files go one by one, with the folders they leave empty.
            failure = co_await DeleteFile::deleteFile(normalised);
            removeEmptiedFolders(normalised, packsDataFolderOf(*root, style), separatorOf(style));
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
        co_await DeleteFile::deleteFile(normalised);
    co_return failure;
}

} // namespace mosswick
