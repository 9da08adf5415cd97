#pragma once

#include "i_download_service.h"

#include <memory>

namespace mosswick {

// Installs plugins into the CEP extensions folder under Program Files (through the elevated helper).
class PluginInstallerService
{
public:
    // The target defaults to AppConfig's plugin install folder.
    explicit PluginInstallerService(std::shared_ptr<IDownloadService> downloads = {}, QString targetFolder = {});

    QCoro::Task<QStringList> downloadAndExtractPlugin(QString link, std::shared_ptr<CancelToken> token,
                                                      ProgressCallback progress, QString sha256 = {},
                                                      IDownloadService::ArchiveCheck beforeExtract = {},
                                                      IDownloadService::RecordStep record = {});

private:
    std::shared_ptr<IDownloadService> m_downloads;
    QString m_targetFolder;
};

} // namespace mosswick
