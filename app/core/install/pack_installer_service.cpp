/*
 * Forwards pack downloads to the download service with a packs folder fixed at construction.
 */
#include "pack_installer_service.h"

#include "download_service.h"

#include <QDir>

namespace mosswick {

// The folder is kept as given, with no default for an empty one; a missing service is replaced by
// a new DownloadService.
PackInstallerService::PackInstallerService(QString packsFolder, std::shared_ptr<IDownloadService> downloads)
    : m_packsFolder(std::move(packsFolder))
    , m_downloads(downloads ? std::move(downloads) : std::make_shared<DownloadService>())
{
}

QCoro::Task<QStringList> PackInstallerService::downloadAndExtractPack(QString link, std::shared_ptr<CancelToken> token,
                                                                      ProgressCallback progress, QString sha256,
                                                                      IDownloadService::ArchiveCheck beforeExtract,
                                                   IDownloadService::RecordStep record)
{
    // Keep the service alive across the wait even if the caller lets go of this installer.
    const std::shared_ptr<IDownloadService> downloads = m_downloads;
    // Nothing is caught here, so a cancel or a failure reaches whoever awaits the task unchanged,
    // and no member is read after the wait.
    co_return co_await downloads->downloadAndExtract(std::move(link), m_packsFolder, std::move(token),
                                                     std::move(progress), std::move(sha256), std::move(beforeExtract), std::move(record));
}

} // namespace mosswick
