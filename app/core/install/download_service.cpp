#include "download_service.h"

#include "zip_extractor.h"
#include "core/net/file_downloader.h"
#include "core/net/network_access_manager_factory.h"
#include "core/net/temporary_files.h"

#include <QCoroTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <chrono>

namespace mosswick {

namespace {
constexpr int cleanupAttempts = 5;
constexpr std::chrono::seconds cleanupPause{1};
} // namespace

DownloadService::DownloadService(QString temporaryFolder)
    : m_temporaryFolder(std::move(temporaryFolder))
{
}

QCoro::Task<QString> DownloadService::download(QString link, std::shared_ptr<CancelToken> token, ProgressCallback progress,
                                               QString sha256)
{
    FileDownloader downloader(NetworkAccessManagerFactory::create(), m_temporaryFolder);
    downloader.setStallTimeout(m_stallTimeout);
    downloader.setExpectedSha256(sha256);
    co_return co_await downloader.download(std::move(link), std::move(token), std::move(progress));
}

QCoro::Task<QStringList> DownloadService::downloadAndExtract(QString link, QString targetFolder,
                                                             std::shared_ptr<CancelToken> token,
                                                             ProgressCallback progress, QString sha256,
                                                             ArchiveCheck beforeExtract)
{
    const QString archive =
        co_await download(std::move(link), std::move(token), std::move(progress), std::move(sha256));
    QStringList installed;
    std::exception_ptr failure;
    try {
        if (beforeExtract)
            co_await beforeExtract(archive, targetFolder);
        installed = co_await ZipExtractor::extract(archive, targetFolder);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await cleanupTempFile(archive);
    if (failure)
        std::rethrow_exception(failure);
    co_return installed;
}

QCoro::Task<> DownloadService::cleanupTempFile(QString path)
{
    // Until this ends the file is still removed if the application quits.
    const auto untrack = qScopeGuard([path] { TemporaryFiles::release(path); });
    for (int attempt = 1; attempt <= cleanupAttempts; ++attempt) {
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
            co_return;
        if (QFile::remove(path))
            co_return;
        if (attempt < cleanupAttempts)
            co_await QCoro::sleepFor(cleanupPause);
    }
}

} // namespace mosswick
