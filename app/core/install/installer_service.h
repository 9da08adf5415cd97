#pragma once

#include "core/record/item_kind.h"
#include "i_download_service.h"

#include <memory>

namespace mosswick {

// Installs one kind of catalogue item: downloads its archive and extracts it into the kind's
// folder. Packs go into the per-user packs folder (TallowMereData); plugins into the CEP
// extensions folder under Program Files (through the elevated helper).
class InstallerService
{
public:
    // An empty target folder is the kind's folder from AppConfig.
    explicit InstallerService(ItemKind::Value kind, QString targetFolder = {},
                              std::shared_ptr<IDownloadService> downloads = {});

    QCoro::Task<QStringList> downloadAndExtract(QString link, std::shared_ptr<CancelToken> token,
                                                ProgressCallback progress, QString sha256 = {},
                                                IDownloadService::ArchiveCheck beforeExtract = {},
                                                IDownloadService::RecordStep record = {},
                                                IDownloadService::ElevatedInstall elevate = {});

    QString targetFolder() const { return m_targetFolder; }

private:
    ItemKind::Value m_kind;
    QString m_targetFolder;
    std::shared_ptr<IDownloadService> m_downloads;
};

// The installer of packs, by the name the rest of the program knows it.
class PackInstallerService : public InstallerService
{
public:
    explicit PackInstallerService(QString packsFolder, std::shared_ptr<IDownloadService> downloads = {})
        : InstallerService(ItemKind::Pack, std::move(packsFolder), std::move(downloads))
    {
    }
    QCoro::Task<QStringList> downloadAndExtractPack(QString link, std::shared_ptr<CancelToken> token,
                                                    ProgressCallback progress, QString sha256 = {},
                                                    IDownloadService::ArchiveCheck beforeExtract = {},
                                                    IDownloadService::RecordStep record = {},
                                                    IDownloadService::ElevatedInstall elevate = {})
    {
        return downloadAndExtract(std::move(link), std::move(token), std::move(progress), std::move(sha256),
                                  std::move(beforeExtract), std::move(record), std::move(elevate));
    }
};

// The installer of plugins, by the name the rest of the program knows it.
class PluginInstallerService : public InstallerService
{
public:
    explicit PluginInstallerService(std::shared_ptr<IDownloadService> downloads = {}, QString targetFolder = {})
        : InstallerService(ItemKind::Plugin, std::move(targetFolder), std::move(downloads))
    {
    }
    QCoro::Task<QStringList> downloadAndExtractPlugin(QString link, std::shared_ptr<CancelToken> token,
                                                      ProgressCallback progress, QString sha256 = {},
                                                      IDownloadService::ArchiveCheck beforeExtract = {},
                                                      IDownloadService::RecordStep record = {},
                                                      IDownloadService::ElevatedInstall elevate = {})
    {
        return downloadAndExtract(std::move(link), std::move(token), std::move(progress), std::move(sha256),
                                  std::move(beforeExtract), std::move(record), std::move(elevate));
    }
};

} // namespace mosswick
