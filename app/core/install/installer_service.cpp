/*
 * Settles the target folder and the download service once, at construction, then forwards each
 * install to that service as a coroutine. A call copies what it needs after the wait into locals,
 * so the caller may drop the installer while a download runs. The kind decides the default folder
 * and whether a cancel prints a console line.
 */
#include "installer_service.h"

#include "config/app_config.h"
#include "core/net/cancelled_error.h"
#include "core/utils/console.h"
#include "download_service.h"

namespace mosswick {

InstallerService::InstallerService(ItemKind::Value kind, QString targetFolder, std::shared_ptr<IDownloadService> downloads)
    : m_kind(kind)
    , m_targetFolder(!targetFolder.isEmpty() ? std::move(targetFolder)
                     : kind == ItemKind::Plugin ? AppConfig::pluginInstallPath()
                                                : AppConfig::packsDataPath())
    , m_downloads(downloads ? std::move(downloads) : std::make_shared<DownloadService>())
{
}

QCoro::Task<QStringList> InstallerService::downloadAndExtract(QString link, std::shared_ptr<CancelToken> token,
                                                              ProgressCallback progress, QString sha256,
                                                              IDownloadService::ArchiveCheck beforeExtract,
                                                              IDownloadService::RecordStep record,
                                                              IDownloadService::ElevatedInstall elevate)
{
    // Keep the service alive across the wait even if the caller lets go of this installer.
    const std::shared_ptr<IDownloadService> downloads = m_downloads;
    // The catch block runs after the wait, when this object may be gone, so it must read this copy
    // and not m_kind.
    const ItemKind::Value kind = m_kind;
    try {
        co_return co_await downloads->downloadAndExtract(std::move(link), m_targetFolder, std::move(token),
                                                         std::move(progress), std::move(sha256),
                                                         std::move(beforeExtract), std::move(record),
                                                         std::move(elevate));
    } catch (const CancelledError &) {
        // A cancelled pack prints nothing, but both kinds rethrow, so the caller still sees the
        // cancel.
        if (kind == ItemKind::Plugin)
            consoleLine(QStringLiteral("cancel exception, cleanup extracted file"));
        throw;
    }
}

} // namespace mosswick
