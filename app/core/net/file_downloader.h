#pragma once

#include "cancel_token.h"
#include "progress_callback.h"

#include <QCoroTask>
#include <QDir>
#include <QString>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace mosswick {

// Streams one download link to a temporary zip file, or to the file its caller names. Owns its HTTP
// client and closes it when the download ends, however it ends; one downloader serves one download.
class FileDownloader
{
public:
    // The network client keeps at most this much of the body in memory, so a download costs the
    // same memory whatever the file's size.
    static constexpr qint64 readBufferSize = 1024 * 1024;
    // A transfer that brings no data for this long has stalled.
    static constexpr std::chrono::milliseconds defaultStallTimeout{30000};
    // How often a dropped connection is continued from the bytes already received.
    static constexpr int resumeAttempts = 3;

    // Without a temporary folder, the file goes to this user's private one (PrivateFolder).
    explicit FileDownloader(std::unique_ptr<QNetworkAccessManager> client, QString temporaryFolder = QString());
    ~FileDownloader();
    FileDownloader(const FileDownloader &) = delete;
    FileDownloader &operator=(const FileDownloader &) = delete;

    void setStallTimeout(std::chrono::milliseconds timeout) { m_stallTimeout = timeout; }
    // The file's SHA-256 as its publisher gives it (hexadecimal); empty checks nothing.
    void setExpectedSha256(const QString &digest) { m_expectedSha256 = digest; }
    // The file's length as its publisher gives it; a body that announces or brings another length
    // fails like a wrong digest, and no byte past it is written. Negative checks nothing.
    void setExpectedSize(qint64 size) { m_expectedSize = size; }
    // Writes to this new file (owner-only; it must not exist yet) instead of a temporary one. A
    // failure to create or write it raises FileSystemError with the system's reason alone.
    void setTargetFile(const QString &path) { m_targetFile = path; }
    // Zero: a dropped connection ends the download.
    void setResumeAttempts(int attempts) { m_resumeAttempts = attempts; }

    // The complete file. Raises HttpError "Download failed: <status>" for any status but 200,
    // CancelledError as soon as the token is cancelled, Error "Download stalled" when no data comes
    // for the stall timeout, FormatError "the download is damaged" when the digest differs,
    // NetworkSocketError for a body shorter than announced, FileSystemError for a disk failure, and
    // for a network failure what networkErrorOf makes of it. A connection that drops early is
    // continued with a range request when the server allows it. The file is removed on every failure.
    QCoro::Task<QString> download(QString link, std::shared_ptr<CancelToken> token, ProgressCallback progress);

    static QString temporaryFileName(qint64 msecsSinceEpoch);

private:
    std::unique_ptr<QNetworkAccessManager> m_client;
    QString m_temporaryFolder;
    std::chrono::milliseconds m_stallTimeout = defaultStallTimeout;
    QString m_expectedSha256;
    qint64 m_expectedSize = -1;
    QString m_targetFile;
    int m_resumeAttempts = resumeAttempts;
};

} // namespace mosswick
