/*
 * Streams a link's body into a newly created temporary file and returns its path. The coroutine
 * sleeps on a waker until bytes arrive or the reply ends, checks the status before it creates any
 * file, then copies chunk by chunk while it looks at the cancel token and reports progress. Every
 * failure is held until the reply, the client and the partial file have been cleaned up, and is
 * then raised again. The client is gone afterwards, so an instance cannot download twice.
 */
#include "file_downloader.h"

#include "cancel_exception.h"
#include "core/errors.h"
#include "core/services/platform/private_folder.h"
#include "core/services/platform/signal_waker.h"

#include <QDateTime>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

namespace mosswick {

namespace {

// Creates the file without touching another download's file that got the same millisecond.
// Owner-only, in this user's private folder unless the caller chose one.
QString createTemporaryFile(QFile &file, const QString &chosenFolder)
{
    const QString folder = chosenFolder.isEmpty() ? PrivateFolder::temporaryFolder() : chosenFolder;
    qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    // NewOnly makes open fail when the name is taken, and the next try adds a millisecond: if 1000
    // exists, 1001 is tried, for at most 1000 names.
    for (int attempt = 0; attempt < 1000; ++attempt, ++stamp) {
        file.setFileName(QDir(folder).filePath(FileDownloader::temporaryFileName(stamp)));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return file.fileName();
        // The open failed although no such file exists, so the name is not the obstacle and other
        // names would not help.
        if (!file.exists())
            break;
    }
    throw FileSystemError(QStringLiteral("Cannot create the temporary file %1: %2").arg(file.fileName(), file.errorString()));
}

// Separates connection trouble from other transfer errors, so that callers can catch
// NetworkSocketError on its own; everything not listed becomes a plain Error.
[[noreturn]] void throwTransferError(QNetworkReply *reply)
{
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        throw NetworkSocketError(reply->errorString());
    default:
        throw Error(reply->errorString());
    }
}

} // namespace

FileDownloader::FileDownloader(std::unique_ptr<QNetworkAccessManager> client, QString temporaryFolder)
    : m_client(std::move(client))
    , m_temporaryFolder(std::move(temporaryFolder))
{
}

// Defined here because the header only declares QNetworkAccessManager, and unique_ptr needs the
// complete type to delete it.
FileDownloader::~FileDownloader() = default;

QString FileDownloader::temporaryFileName(qint64 msecsSinceEpoch)
{
    return QStringLiteral("download_") + QString::number(msecsSinceEpoch) + QStringLiteral(".zip");
}

// Both the token and the progress callback may be empty. The arguments are taken by value because
// the coroutine outlives the call that started it.
QCoro::Task<QString> FileDownloader::download(QString link, std::shared_ptr<CancelToken> token, ProgressCallback progress)
{
    std::unique_ptr<QNetworkReply> reply(m_client->get(QNetworkRequest(QUrl(link))));
    reply->setReadBufferSize(readBufferSize);
    // Wakes the loop on body bytes or the end of the reply.
    SignalWaker waker;
    waker.watch(reply.get(), &QNetworkReply::readyRead);
    waker.watch(reply.get(), &QNetworkReply::finished);
    QFile file;
    QString path;
    // The failure is kept and not handled in the catch block, so that success and failure share
    // the cleanup below.
    std::exception_ptr failure;
    try {
        // The status is known once body bytes arrive or the reply ends.
        while (!reply->isFinished() && reply->bytesAvailable() == 0)
            co_await waker.next();
        // No status means that the reply ended before any HTTP response came, so the transfer's
        // own error is raised.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            throwTransferError(reply.get());
        if (status.toInt() != 200)
            throw HttpError(QStringLiteral("Download failed: ") + QString::number(status.toInt()));

        const QVariant lengthHeader = reply->header(QNetworkRequest::ContentLengthHeader);
        // Without a length header this is 0, which turns off both the progress reports and the
        // check for a short body.
        const qint64 expected = lengthHeader.isValid() ? lengthHeader.toLongLong() : 0;
        path = createTemporaryFile(file, m_temporaryFolder);

        qint64 received = 0;
        for (;;) {
            if (reply->bytesAvailable() > 0) {
                if (token && token->isCancelled())
                    throw CancelException();
                const QByteArray chunk = reply->read(readBufferSize);
                if (file.write(chunk) != chunk.size())
                    throw FileSystemError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
                received += chunk.size();
                // The clamp covers a body longer than announced: 120 bytes received of 100
                // expected reports 1.0 and not 1.2.
                if (expected >= 1 && progress)
                    progress(std::clamp(static_cast<double>(received) / static_cast<double>(expected), 0.0, 1.0));
                // Buffered bytes are drained before the end of the reply is considered, since a
                // finished reply can still hold unread data.
                continue;
            }
            if (reply->isFinished())
                break;
            co_await waker.next();
        }
        // A server that closes the connection early must not pass for a complete file; Qt reports
        // that as an error only some of the time.
        if (expected >= 1 && received < expected)
            throw NetworkSocketError(QStringLiteral("Download failed: the connection closed after %1 of %2 bytes")
                                         .arg(received)
                                         .arg(expected));
        if (reply->error() != QNetworkReply::NoError)
            throwTransferError(reply.get());
        if (!file.flush())
            throw FileSystemError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
        file.close();
        if (file.error() != QFileDevice::NoError)
            throw FileSystemError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    } catch (...) {
        failure = std::current_exception();
    }

    if (!reply->isFinished())
        reply->abort();
    // The reply goes before the client: Qt makes the client its parent, so destroying the client
    // first would delete the reply a second time.
    reply.reset();
    m_client.reset();
    if (failure) {
        // The file is closed first because Windows does not remove an open file. An empty path
        // means that the failure came before a file was created.
        file.close();
        if (!path.isEmpty())
            QFile::remove(path);
        std::rethrow_exception(failure);
    }
    co_return path;
}

} // namespace mosswick
