/*
 * Installs a zip archive into a folder and answers with the paths of its files. extract() first
 * asks needsElevation(): where rights are needed, it plans the file list on a worker, has the
 * helper install, then records. Otherwise it swaps the archive in through StagedInstall on a
 * worker, records, and then commits, or reverts when recording fails. That order matters, because
 * the record step must run while the swap can still be undone.
 */
#include "zip_extractor.h"

#include "archive_extraction.h"
#include "staged_install.h"
#include "core/errors.h"
#include "core/platform/sha256_digest.h"
#include "core/install/uac_service.h"
#include "core/utils/fs_path.h"
#include "core/utils/worker_call.h"
#include "zip_archive.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>

namespace mosswick {

namespace {

// The smallest zip file is its end-of-central-directory record.
constexpr qint64 smallestZipSize = 22;

} // namespace

bool ZipExtractor::needsElevation(const QString &targetFolder, PathStyle style, bool writableByUser)
{
    // Matches anywhere in the path, in any case and for either style, so "C:\Program Files
    // (x86)\X" counts too. writableByUser only decides for Posix paths.
    if (targetFolder.toLower().contains(QStringLiteral("program files")))
        return true;
    return style == PathStyle::Posix && !writableByUser;
}

QString ZipExtractor::installedFilePath(const QString &targetFolder, const QString &entryName, PathStyle style)
{
    const QChar separator = separatorOf(style);
    // With "/" as separator, "/opt/x" and "/opt/x/" both give "/opt/x/a.txt" for the entry a.txt.
    return targetFolder.endsWith(separator) ? targetFolder + entryName : targetFolder + separator + entryName;
}

QStringList ZipExtractor::installedFileList(const QString &targetFolder, const QStringList &fileEntryNames,
                                            PathStyle style)
{
    QStringList list;
    list.reserve(fileEntryNames.size());
    for (const QString &name : fileEntryNames)
        list.append(installedFilePath(targetFolder, name, style));
    return list;
}

bool ZipExtractor::isWritableByUser(const QString &folder)
{
    // A folder that does not exist yet is as writable as its nearest existing ancestor.
    QString candidate = QDir::cleanPath(QDir(folder).absolutePath());
    // If only /opt exists, /opt/a/b is tried as b, then a, then /opt, whose rights decide. An
    // existing plain file on the way gives false.
    for (;;) {
        const QFileInfo info(candidate);
        if (info.exists())
            return info.isDir() && info.isWritable();
        const QString parent = info.path();
        // The root is its own parent; without this test the loop would not end when even the root
        // is missing.
        if (parent == candidate)
            return false;
        candidate = parent;
    }
}

// The parameters are taken by value because the coroutine suspends, and references to the caller's
// strings could dangle by the time it resumes.
QCoro::Task<QStringList> ZipExtractor::extract(QString zipPath, QString targetFolder, QString expectedSha256,
                                               RecordStep record, ElevatedInstall elevate)
{
    constexpr PathStyle style = nativePathStyle();
    // A missing file has size 0 and is refused here as well.
    if (QFileInfo(zipPath).size() < smallestZipSize)
        throw FormatError(QStringLiteral("Invalid ZIP file: File too small"));

    if (needsElevation(targetFolder, style, isWritableByUser(targetFolder))) {
        // Known before the helper runs, so that an archive it would refuse costs no consent prompt.
        auto listEntries = [zipPath, targetFolder, expectedSha256] {
            ZipArchive archive(zipPath);
            const QStringList planned = plannedFiles(archive, targetFolder, style);
            // A digest from the caller is passed on unchanged; only without one is the file
            // hashed, here on the worker because that reads all of it.
            return std::make_pair(planned, expectedSha256.isEmpty() ? QString::fromLatin1(Sha256Digest::ofFile(zipPath)) : expectedSha256);
        };
        const auto [names, digest] = co_await runOnWorker(std::move(listEntries));
        bool elevated = false;
        if (elevate)
            elevated = co_await elevate(zipPath, targetFolder, digest);
        else
            elevated = co_await UacService::installWithElevation(zipPath, targetFolder, digest);
        if (!elevated)
            throw Error(UacService::installFailedText());
        // The helper answers only true or false, so the list comes from the names planned before
        // it ran.
        const QStringList installed = installedFileList(targetFolder, names, style);
        if (record) {
            // The helper has already let the previous version go: undoing would take another
            // consent prompt, so the user is told how the files and the record stand.
            try {
                co_await record(installed, false);
            } catch (const std::exception &error) {
                throw Error(QStringLiteral("The files are in place, but the record of installed items could not "
                                           "be saved (%1). Install again to record them.")
                                .arg(QString::fromUtf8(error.what())));
            }
        }
        co_return installed;
    }

    auto swapHere = [zipPath, targetFolder] {
        // Opened and checked before the folder is created, so an unreadable or empty archive
        // leaves no new folder behind.
        ZipArchive archive(zipPath);
        if (archive.entryCount() == 0)
            throw FormatError(QStringLiteral("Invalid ZIP file: Empty archive"));
        std::error_code error;
        // An existing folder is no error.
        std::filesystem::create_directories(toFsPath(targetFolder), error);
        if (error)
            throw FileSystemError(
                QStringLiteral("Cannot create the folder %1: %2").arg(targetFolder, describeError(error)));
        StagedInstall::Swapped swapped = StagedInstall::swapIn(archive, targetFolder, {}, style);
        QStringList installed = installedFileList(targetFolder, swapped.summary.writtenFiles, style);
        return std::make_pair(std::move(swapped), std::move(installed));
    };
    const auto outcome = co_await runOnWorker(std::move(swapHere));
    // A copy of its own, which the undo and clear-up lambdas copy again for their worker.
    const StagedInstall::Swapped swapped = outcome.first;
    const QStringList &installed = outcome.second;
    if (record) {
        // co_await is not allowed inside a catch handler, so the exception is kept here and the
        // undo runs after the handler has ended.
        std::exception_ptr failure;
        try {
            co_await record(installed, true);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // The previous version goes back; when even that fails, the next start finishes it.
            auto undo = [swapped] { StagedInstall::revert(swapped); };
            // A failing undo is swallowed so that the caller gets the reason the record step gave,
            // not the later one.
            try {
                co_await runOnWorker(std::move(undo));
            } catch (const std::exception &) {
            }
            std::rethrow_exception(failure);
        }
    }
    // Named, not a temporary in the awaited expression: GCC mishandles captured temporaries there.
    auto clearUp = [swapped] { StagedInstall::commit(swapped); };
    // Reached only without a record step or after it succeeded; nothing after this calls revert.
    co_await runOnWorker(std::move(clearUp));
    co_return installed;
}

} // namespace mosswick
