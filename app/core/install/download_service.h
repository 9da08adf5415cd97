#pragma once

#include "core/net/file_downloader.h"
#include "i_download_service.h"

#include <QDir>

namespace mosswick {

// Download, then extract, then remove the temporary archive whatever the extraction did.
class DownloadService : public IDownloadService
{
public:
    // Without a temporary folder, archives go to this user's private one (PrivateFolder).
    explicit DownloadService(QString temporaryFolder = QString());

    QCoro::Task<QStringList> downloadAndExtract(QString link, QString targetFolder, std::shared_ptr<CancelToken> token,
                                                ProgressCallback progress, QString sha256 = {},
                                                ArchiveCheck beforeExtract = {}, RecordStep record = {}) override;

    // The first half on its own: a new client and downloader, up to the complete temporary file.
    QCoro::Task<QString> download(QString link, std::shared_ptr<CancelToken> token, ProgressCallback progress,
                                  QString sha256 = {});

    void setStallTimeout(std::chrono::milliseconds timeout) { m_stallTimeout = timeout; }

    // Up to five attempts one second apart; a file that cannot be removed stays without notice.
    static QCoro::Task<> cleanupTempFile(QString path);

    // Why a catalogue download link is not fetched, or empty when it is. An install may end in an
    // extraction with administrator rights, so a release build takes https links only: over plain
    // http anyone on the way could swap the archive. Development and test builds also take http,
    // for the local stand-in service. download() applies the rule of this build.
    static QString linkRefusal(const QString &link, bool releaseBuild);

private:
    QString m_temporaryFolder;
    std::chrono::milliseconds m_stallTimeout = FileDownloader::defaultStallTimeout;
};

} // namespace mosswick
