#include "file_downloader.h"

#include "cancelled_error.h"
#include "core/errors.h"
#include "core/platform/private_folder.h"
#include "core/utils/signal_waker.h"
#include "network_errors.h"
#include "core/platform/sha256_digest.h"
#include "temporary_files.h"

#include <QDateTime>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

namespace mosswick {

namespace {

// Creates the file without touching another download's file that got the same millisecond.
// Owner-only, in this user's private folder unless the caller chose one.
QString createTemporaryFile(QFile &file, const QString &chosenFolder)
{
    const QString folder = chosenFolder.isEmpty() ? PrivateFolder::temporaryFolder() : chosenFolder;
    qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    for (int attempt = 0; attempt < 1000; ++attempt, ++stamp) {
        file.setFileName(QDir(folder).filePath(FileDownloader::temporaryFileName(stamp)));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return file.fileName();
        if (!file.exists())
            break;
    }
    throw FileSystemError(QStringLiteral("Cannot create the temporary file %1: %2").arg(file.fileName(), file.errorString()));
}

QString createTargetFile(QFile &file, const QString &path)
{
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw FileSystemError(file.errorString());
    return path;
}

// What the first answer allows for continuing a dropped transfer: byte ranges, and a validator that
// makes the server send the whole file again rather than a range of a different one.
struct ResumeTerms
{
    bool allowed = false;
    QByteArray validator;
};

ResumeTerms resumeTermsOf(const QNetworkReply &reply)
{
    if (reply.rawHeader("Accept-Ranges").trimmed().toLower() != "bytes")
        return {};
    // If-Range takes only a strong entity tag.
    const QByteArray tag = reply.rawHeader("ETag").trimmed();
    if (!tag.isEmpty() && !tag.startsWith("W/"))
        return {true, tag};
    const QByteArray modified = reply.rawHeader("Last-Modified").trimmed();
    if (!modified.isEmpty())
        return {true, modified};
    return {};
}

// "bytes <first>-<last>/<total>" continuing exactly at `from` up to the end of the same file.
bool continuesAt(const QNetworkReply &reply, qint64 from, qint64 total)
{
    static const QRegularExpression form(QStringLiteral("^bytes (\\d{1,18})-(\\d{1,18})/(\\d{1,18})$"));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(reply.rawHeader("Content-Range").trimmed()));
    return match.hasMatch() && match.captured(1).toLongLong() == from && match.captured(2).toLongLong() == total - 1 &&
           match.captured(3).toLongLong() == total;
}

} // namespace

FileDownloader::FileDownloader(std::unique_ptr<QNetworkAccessManager> client, QString temporaryFolder)
    : m_client(std::move(client))
    , m_temporaryFolder(std::move(temporaryFolder))
{
}

FileDownloader::~FileDownloader() = default;

QString FileDownloader::temporaryFileName(qint64 msecsSinceEpoch)
{
    return QStringLiteral("download_") + QString::number(msecsSinceEpoch) + QStringLiteral(".zip");
}

QCoro::Task<QString> FileDownloader::download(QString link, std::shared_ptr<CancelToken> token, ProgressCallback progress)
{
    // Wakes the loop on body bytes, the end of a reply, a cancel or a stall.
    SignalWaker waker;
    bool stalled = false;
    QTimer stall;
    stall.setSingleShot(true);
    stall.setInterval(m_stallTimeout);
    QObject::connect(&stall, &QTimer::timeout, &waker, [&stalled] { stalled = true; });
    waker.watch(&stall, &QTimer::timeout);
    if (token)
        waker.watch(token.get(), &CancelToken::cancelled);
    const auto checkStopped = [&token, &stalled] {
        if (token && token->isCancelled())
            throw CancelledError();
        if (stalled)
            throw Error(QStringLiteral("Download stalled"));
    };

    std::unique_ptr<QNetworkReply> reply;
    std::unique_ptr<Sha256Digest> digest;
    if (!m_expectedSha256.isEmpty())
        digest = std::make_unique<Sha256Digest>();
    QFile file;
    QString path;
    // A file the caller named is the caller's to describe; the reason alone goes with the failure.
    const auto writeFailure = [this, &file, &path] {
        return FileSystemError(m_targetFile.isEmpty() ? QStringLiteral("Cannot write %1: %2").arg(path, file.errorString())
                                                      : file.errorString());
    };
    std::exception_ptr failure;
    try {
        qint64 expected = 0;
        qint64 received = 0;
        ResumeTerms terms;
        int resumes = 0;
        std::exception_ptr drop; // why the transfer being continued stopped
        for (;;) {
            checkStopped();
            QNetworkRequest request{QUrl(link)};
            if (drop) {
                request.setRawHeader("Range", "bytes=" + QByteArray::number(received) + "-");
                request.setRawHeader("If-Range", terms.validator);
            }
            reply.reset(m_client->get(request));
            reply->setReadBufferSize(readBufferSize);
            waker.watch(reply.get(), &QNetworkReply::readyRead);
            waker.watch(reply.get(), &QNetworkReply::finished);
            stall.start();
            // The status is known once body bytes arrive or the reply ends.
            for (;;) {
                checkStopped();
                if (reply->isFinished() || reply->bytesAvailable() > 0)
                    break;
                co_await waker.next();
            }
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (!drop) {
                if (!status.isValid())
                    throwNetworkError(*reply);
                if (status.toInt() != 200)
                    throw HttpError(QStringLiteral("Download failed: ") + QString::number(status.toInt()));
                const QVariant lengthHeader = reply->header(QNetworkRequest::ContentLengthHeader);
                expected = lengthHeader.isValid() ? lengthHeader.toLongLong() : 0;
                if (m_expectedSize >= 0 && lengthHeader.isValid() && expected != m_expectedSize)
                    throw FormatError(QStringLiteral("the download is damaged"));
                terms = expected >= 1 ? resumeTermsOf(*reply) : ResumeTerms{};
                path = m_targetFile.isEmpty() ? createTemporaryFile(file, m_temporaryFolder)
                                              : createTargetFile(file, m_targetFile);
                TemporaryFiles::track(path, &file);
            } else if (!status.isValid() || status.toInt() != 206 || !continuesAt(*reply, received, expected)) {
                // Anything but the rest of the same file: the drop stands.
                std::rethrow_exception(drop);
            }

            for (;;) {
                if (reply->bytesAvailable() > 0) {
                    // A cancel stops the download before the next chunk is written.
                    checkStopped();
                    const QByteArray chunk = reply->read(readBufferSize);
                    if (m_expectedSize >= 0 && received + chunk.size() > m_expectedSize)
                        throw FormatError(QStringLiteral("the download is damaged"));
                    if (file.write(chunk) != chunk.size())
                        throw writeFailure();
                    if (digest)
                        digest->add(chunk);
                    received += chunk.size();
                    stall.start();
                    if (expected >= 1 && progress)
                        progress(std::clamp(static_cast<double>(received) / static_cast<double>(expected), 0.0, 1.0));
                    continue;
                }
                if (reply->isFinished())
                    break;
                // Once every announced byte is in, a cancel no longer stops the download.
                if (!(expected >= 1 && received >= expected))
                    checkStopped();
                else if (stalled)
                    throw Error(QStringLiteral("Download stalled"));
                co_await waker.next();
            }
            // A server that closes the connection early must not pass for a complete file; Qt reports
            // that as an error only some of the time.
            const bool cutShort = expected >= 1 && received < expected;
            if (!cutShort && reply->error() == QNetworkReply::NoError)
                break;
            drop = cutShort ? std::make_exception_ptr(NetworkSocketError(
                                  QStringLiteral("Download failed: the connection closed after %1 of %2 bytes")
                                      .arg(received)
                                      .arg(expected)))
                            : networkErrorOf(reply->error(), reply->errorString());
            if (!cutShort || !terms.allowed || resumes >= m_resumeAttempts)
                std::rethrow_exception(drop);
            ++resumes;
        }
        if (!file.flush())
            throw writeFailure();
        file.close();
        if (file.error() != QFileDevice::NoError)
            throw writeFailure();
        if (m_expectedSize >= 0 && received != m_expectedSize)
            throw FormatError(QStringLiteral("the download is damaged"));
        if (digest && digest->hexResult() != m_expectedSha256.toLower().toLatin1())
            throw FormatError(QStringLiteral("the download is damaged"));
    } catch (...) {
        failure = std::current_exception();
    }

    stall.stop();
    if (reply && !reply->isFinished())
        reply->abort();
    reply.reset();
    m_client.reset();
    if (failure) {
        file.close();
        if (!path.isEmpty()) {
            QFile::remove(path);
            TemporaryFiles::release(path);
        }
        std::rethrow_exception(failure);
    }
    // Closed now; still removed at quit until its owner has cleaned it up.
    TemporaryFiles::track(path);
    co_return path;
}

} // namespace mosswick
