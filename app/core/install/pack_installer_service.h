/*
 * Declares an installer that pairs one packs folder with one download service and returns each
 * install as an awaitable list of strings.
 */
#pragma once

#include "i_download_service.h"

#include <memory>

namespace mosswick {

// Installs packs into the per-user packs folder (TallowMereData).
class PackInstallerService
{
public:
    explicit PackInstallerService(QString packsFolder, std::shared_ptr<IDownloadService> downloads = {});

    QCoro::Task<QStringList> downloadAndExtractPack(QString link, std::shared_ptr<CancelToken> token,
                                                    ProgressCallback progress, QString sha256 = {},
                                                    IDownloadService::ArchiveCheck beforeExtract = {},
                                                      IDownloadService::RecordStep record = {});

private:
    QString m_packsFolder;
    // Shared, so that a running download can hold its own reference and outlive this object.
    std::shared_ptr<IDownloadService> m_downloads;
};

} // namespace mosswick
