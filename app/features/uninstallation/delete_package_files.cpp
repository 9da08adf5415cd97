/*
 * Removes a pack by its folder where the recorded paths reveal one, and file by file where they do
 * not. The folder way first deletes the files singly, which logs each by name, then removes the
 * tree with what is left; both steps run through runOnWorker, each after a short pause. If that
 * way throws, the recorded files are still tried one at a time.
 */
#include "delete_package_files.h"

#include "core/errors.h"
#include "core/services/installation/worker_call.h"
#include "core/utils/console.h"
#include "core/utils/fs_path.h"
#include "delete_file.h"
#include "uninstall_path_rules.h"

#include <QCoroTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <filesystem>

namespace mosswick {

namespace {

constexpr std::chrono::milliseconds settlePause{100};

// Every file below the folder, links and folders left for the removal of the whole folder.
void deleteFilesBelow(const QString &root)
{
    // Subdirectories without FollowSymlinks keeps the walk out of linked folders, so files outside
    // the root are not reached.
    QDirIterator files(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = QDir::toNativeSeparators(files.next());
        QFile file(path);
        // A failure here is only logged, as removing the folder tries the same file again.
        if (file.remove())
            consoleLine(QStringLiteral("Deleted file: ") + path);
        else
            consoleLine(QStringLiteral("Error deleting file ") + path + QStringLiteral(": ") + file.errorString());
    }
}

void removeFolder(const QString &root)
{
    // With an error code remove_all reports instead of throwing, so the exception raised below can
    // name the folder.
    std::error_code error;
    std::filesystem::remove_all(toFsPath(root), error);
    if (error)
        throw FileSystemError(QStringLiteral("Cannot remove %1: %2").arg(root, describeError(error)));
}

} // namespace

QCoro::Task<> deletePackageFiles(QStringList installedFiles)
{
    constexpr PathStyle style = nativePathStyle();
    // Folded, so that a recorded "Other\..\Mine\f" never makes Other the pack's folder.
    QStringList normalised;
    for (const QString &path : installedFiles)
        normalised.append(foldedInstalledPath(path, style));
    const std::optional<QString> root = findPackageRootDirectory(normalised, style);
    if (!root) {
        co_await DeleteFile::deleteFile(normalised);
        co_return;
    }
    // C++ allows no co_await inside a catch block, so the handler sets this flag and the fallback
    // runs after it.
    bool failed = false;
    try {
        const QFileInfo rootInfo(*root);
        // A root that is already gone ends the work here, without the fallback.
        if (!rootInfo.isDir())
            co_return;
        // A linked root is removed as a link; nothing is deleted where it points.
        const bool listFiles = !rootInfo.isSymLink();
        co_await QCoro::sleepFor(settlePause);
        if (listFiles) {
            // The lambda holds its own copy of the path, so the work does not refer back to this
            // coroutine's root.
            auto deleteFiles = [folder = *root] { deleteFilesBelow(folder); };
            co_await runOnWorker(std::move(deleteFiles));
        }
        co_await QCoro::sleepFor(settlePause);
        auto removeRoot = [folder = *root] { removeFolder(folder); };
        co_await runOnWorker(std::move(removeRoot));
        // exists() follows links and is false for a dangling one, hence the second test. The
        // result is only logged.
        const bool stillThere = QFileInfo::exists(*root) || QFileInfo(*root).isSymLink();
        consoleLine(QStringLiteral("Directory still exists after deletion: ") +
                    (stillThere ? QStringLiteral("true") : QStringLiteral("false")));
    } catch (const std::exception &failure) {
        consoleLine(QStringLiteral("ERROR deleting package directory: ") + QString::fromUtf8(failure.what()));
        failed = true;
    }
    if (failed)
        co_await DeleteFile::deleteFile(normalised);
}

} // namespace mosswick
