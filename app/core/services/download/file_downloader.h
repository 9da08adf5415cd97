#pragma once

#include "cancel_token.h"
#include "i_download_service.h"

#include <QCoroTask>
#include <QDir>
#include <QString>

#include <memory>

class QNetworkAccessManager;

namespace mosswick {

// Streams one download link to a temporary zip file. Owns its HTTP client and closes it when the
// download ends, however it ends; one downloader serves one download.
class FileDownloader
{
public:
    // The network client keeps at most this much of the body in memory, so a download costs the
    // same memory whatever the file's size.
    static constexpr qint64 readBufferSize = 1024 * 1024;

    // Without a temporary folder, the file goes to this user's private one (PrivateFolder).
    explicit FileDownloader(std::unique_ptr<QNetworkAccessManager> client, QString temporaryFolder = QString());
    ~FileDownloader();
    FileDownloader(const FileDownloader &) = delete;
    FileDownloader &operator=(const FileDownloader &) = delete;

    // The complete temporary file. Raises HttpError "Download failed: <status>" for any status but
    // 200, CancelException when the token is cancelled at a chunk, and the transfer's own error for
    // a network or disk failure or a body shorter than announced; the temporary file is removed on
    // every failure.
    QCoro::Task<QString> download(QString link, std::shared_ptr<CancelToken> token, ProgressCallback progress);

    static QString temporaryFileName(qint64 msecsSinceEpoch);

private:
    std::unique_ptr<QNetworkAccessManager> m_client;
    QString m_temporaryFolder;
};

} // namespace mosswick
