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
                                                ArchiveCheck beforeExtract = {}, RecordStep record = {},
                                                ElevatedInstall elevate = {}) override;

    // The first half on its own: a new client and downloader, up to the complete temporary file.
    QCoro::Task<QString> download(QString link, std::shared_ptr<CancelToken> token, ProgressCallback progress,
                                  QString sha256 = {});

    static constexpr std::chrono::milliseconds defaultCleanupPause{1000};

    // The service's time limits; tests shorten them.
    struct Durations
    {
        // No data for this long fails the download.
        std::chrono::milliseconds stall = FileDownloader::defaultStallTimeout;
        // Between two attempts to remove the temporary file.
        std::chrono::milliseconds cleanupPause = defaultCleanupPause;
    };
    const Durations &durations() const { return m_durations; }
    void setDurations(const Durations &durations) { m_durations = durations; }

    // Up to five attempts `pause` apart; a file that cannot be removed stays without notice.
    static QCoro::Task<> cleanupTempFile(QString path, std::chrono::milliseconds pause = defaultCleanupPause);

    // Why a catalogue download link is not fetched, or empty when it is. An install may end in an
    // extraction with administrator rights, so a release build takes https links only: over plain
    // http anyone on the way could swap the archive. Development and test builds also take http,
    // for the local stand-in service. download() applies the rule of this build.
    static QString linkRefusal(const QString &link, bool releaseBuild);

private:
    QString m_temporaryFolder;
    Durations m_durations;
};

} // namespace mosswick
