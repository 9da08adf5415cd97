/*
 * Runs plugin downloads through the download service into either a folder given at construction or
 * the configured one, and reports a cancel on the console before passing it on.
 */
#include "plugin_installer_service.h"

#include "config/app_config.h"
#include "core/net/cancel_exception.h"
#include "download_service.h"
#include "core/utils/console.h"

namespace mosswick {

PluginInstallerService::PluginInstallerService(std::shared_ptr<IDownloadService> downloads, QString targetFolder)
    : m_downloads(downloads ? std::move(downloads) : std::make_shared<DownloadService>())
    , m_targetFolder(std::move(targetFolder))
{
}

QCoro::Task<QStringList> PluginInstallerService::downloadAndExtractPlugin(QString link,
                                                                          std::shared_ptr<CancelToken> token,
                                                                          ProgressCallback progress, QString sha256,
                                                                          IDownloadService::ArchiveCheck beforeExtract,
                                                   IDownloadService::RecordStep record)
{
    // This reference lives in the coroutine, so the service stays alive even if the installer is
    // destroyed during the wait.
    const std::shared_ptr<IDownloadService> downloads = m_downloads;
    // An empty folder is resolved at each call and not at construction, so the path is whatever
    // AppConfig gives when the install starts.
    const QString target = m_targetFolder.isEmpty() ? AppConfig::pluginInstallPath() : m_targetFolder;
    try {
        co_return co_await downloads->downloadAndExtract(std::move(link), target, std::move(token),
                                                         std::move(progress), std::move(sha256), std::move(beforeExtract), std::move(record));
    } catch (const CancelException &) {
        consoleLine(QStringLiteral("cancel exception, cleanup extracted file"));
        // Rethrown so that the caller can tell a cancel from a finished install; other exceptions
        // skip this handler.
        throw;
    }
}

} // namespace mosswick
