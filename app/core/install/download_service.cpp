/*
 * Fetches an archive to a temporary file, hands it to the extractor and then removes it. The link
 * is checked before a downloader exists, and the optional check runs between download and
 * extraction. A failure after the download is held back until the cleanup has ended, then raised
 * again.
 */
#include "download_service.h"

#include "build_settings.h"
#include "zip_extractor.h"
#include "core/errors.h"
#include "core/net/file_downloader.h"
#include "core/net/network_access_manager_factory.h"
#include "core/net/temporary_files.h"

#include <QCoroTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUrl>

#include <chrono>

namespace mosswick {

namespace {
constexpr int cleanupAttempts = 5;
} // namespace

DownloadService::DownloadService(QString temporaryFolder)
    : m_temporaryFolder(std::move(temporaryFolder))
{
}

QString DownloadService::linkRefusal(const QString &link, bool releaseBuild)
{
    // Parsed as the downloader parses it, so that what is checked is what is fetched.
    const QUrl url(link);
    const QString scheme = url.scheme();
    const bool web = url.isValid() && !url.host().isEmpty()
                     && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
    if (!web)
        return QStringLiteral("the download link is not a web address");
    // Only http can still fail here, since the test above let nothing but the two web schemes
    // through.
    if (releaseBuild && scheme != QLatin1String("https"))
        return QStringLiteral("the download link is not an https address");
    return QString();
}

QCoro::Task<QString> DownloadService::download(QString link, std::shared_ptr<CancelToken> token, ProgressCallback progress,
                                               QString sha256)
{
    // A build without MOSSWICK_ENV_OVERRIDES counts as a release build and takes https only.
    const QString refusal = linkRefusal(link, !MOSSWICK_ENV_OVERRIDES);
    if (!refusal.isEmpty())
        throw Error(refusal);
    FileDownloader downloader(NetworkAccessManagerFactory::create(), m_temporaryFolder);
    downloader.setStallTimeout(m_durations.stall);
    downloader.setExpectedSha256(sha256);
    // Awaited here rather than handed on as a task, because the downloader is a local and must
    // live until the download ends.
    co_return co_await downloader.download(std::move(link), std::move(token), std::move(progress));
}

QCoro::Task<QStringList> DownloadService::downloadAndExtract(QString link, QString targetFolder,
                                                             std::shared_ptr<CancelToken> token,
                                                             ProgressCallback progress, QString sha256,
                                                             ArchiveCheck beforeExtract, RecordStep record,
                                                             ElevatedInstall elevate)
{
    // The checksum is copied, not moved, because the extraction needs it again. A download that
    // raises leaves from here, before there is a path to clean up.
    const QString archive = co_await download(std::move(link), std::move(token), std::move(progress), sha256);
    QStringList installed;
    // A catch block cannot contain co_await, so the exception is stored and the cleanup awaited
    // after it.
    std::exception_ptr failure;
    try {
        if (beforeExtract)
            co_await beforeExtract(archive, targetFolder);
        installed = co_await ZipExtractor::extract(archive, targetFolder, sha256, std::move(record), std::move(elevate));
    } catch (...) {
        failure = std::current_exception();
    }
    // The caller gets its result or error only once the cleanup is over, which can add four
    // pauses.
    co_await cleanupTempFile(archive, m_durations.cleanupPause);
    if (failure)
        std::rethrow_exception(failure);
    co_return installed;
}

// The path is taken by value because the coroutine uses it again after its waits. Giving up ends
// normally, so it cannot hide an extraction failure.
QCoro::Task<> DownloadService::cleanupTempFile(QString path, std::chrono::milliseconds pause)
{
    // Until this ends the file is still removed if the application quits.
    const auto untrack = qScopeGuard([path] { TemporaryFiles::release(path); });
    for (int attempt = 1; attempt <= cleanupAttempts; ++attempt) {
        // exists() follows links and is false for a dangling one; asking isSymLink() too keeps
        // such a link from passing as already removed.
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
            co_return;
        if (QFile::remove(path))
            co_return;
        // No pause after the last attempt: five attempts at the default 1000 ms wait four seconds
        // at most.
        if (attempt < cleanupAttempts)
            co_await QCoro::sleepFor(pause);
    }
}

} // namespace mosswick
