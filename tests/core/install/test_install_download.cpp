/*
 * Runs file downloads and the installers built on them against a scripted HTTP server on the
 * loopback interface, and checks the resulting file, the progress values, the error type and text,
 * and what is left on disk. A typical test scripts the server's answer, runs a coroutine to its
 * end through awaitTask or failureOf, then inspects the temporary folder. Downloaders built here
 * write straight into that folder, while the installer services find theirs through TMPDIR, so the
 * environment must be set before the first test. The folder is emptied between tests, which lets a
 * test compare its complete listing. Timing matters: the pauses in the scripts, the stall times
 * and the cancel timers are chosen to fall in a fixed order.
 */
#include "core/net/cancelled_error.h"
#include "core/install/download_service.h"
#include "core/net/file_downloader.h"
#include "core/errors.h"
#include "core/platform/private_folder.h"
#include "engine_test_support.h"
#include "core/install/installer_service.h"
#include "loopback_http_server.h"
#include "console_capture.h"
#include "zip_fixture.h"

#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>

using namespace mosswick;
using namespace mosswick::test;
using Step = LoopbackHttpServer::Step;

class TestDownload : public QObject
{
    Q_OBJECT

private:
    // Holds the archives and install targets next to m_temp rather than inside it, so emptying
    // m_temp between tests never touches them. QTemporaryDir deletes the whole tree when the test
    // object is destroyed.
    QTemporaryDir m_root;
    QString m_temp;

    // Takes url and token by value because a coroutine outlives the call expression that starts
    // it; reference parameters could dangle after the first suspension. The list behind progress
    // must outlive the task, and a null pointer means the values are dropped.
    QCoro::Task<QString> download(QString url, std::shared_ptr<CancelToken> token, QList<double> *progress)
    {
        // The downloader is a local of the coroutine frame, so it lives exactly as long as the
        // transfer that is awaited below.
        FileDownloader downloader(std::make_unique<QNetworkAccessManager>(), m_temp);
        ProgressCallback report = [progress](double value) {
            if (progress)
                progress->append(value);
        };
        co_return co_await downloader.download(url, token, std::move(report));
    }

    // The distinct range requests, in order: the client library may repeat a request on its own.
    static QList<QByteArray> rangesAsked(const LoopbackHttpServer &server)
    {
        QList<QByteArray> ranges;
        for (const LoopbackHttpServer::Request &request : server.requests()) {
            // Keeps the CRLF of the last header but not the blank line, so a search for a complete
            // "name: value\r\n" also matches when that header comes last.
            const QByteArray head = request.raw.left(request.raw.indexOf("\r\n\r\n") + 2);
            // Comparing whole heads folds a repeated identical request into one entry, while
            // requests for different offsets stay apart.
            if (head.contains("Range:") && !ranges.contains(head))
                ranges.append(head);
        }
        return ranges;
    }

    // Builds the same bytes for the same size on each call, so separate calls can be compared. The
    // i / 251 term breaks the 256-byte period of i * 7: byte 0 is 0, and byte 256 is 1792 + 1,
    // which truncates to 1 instead of 0. A piece written at the wrong offset therefore shows up as
    // a content mismatch.
    QByteArray body(int size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 7 + i / 251);
        return bytes;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_temp = m_root.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(m_temp));
        // The services' per-user temporary folder.
        qputenv("TMPDIR", m_temp.toLocal8Bit());
    }

    // Qt Test calls this after each test function and after each data row, also when one failed,
    // so the next one starts with an empty folder.
    void cleanup()
    {
        for (const QString &name : entriesOf(m_temp)) {
            const QString entry = QDir(m_temp).filePath(name);
            // QFile::remove does not delete directories, and the cleanup retry tests leave a
            // folder under a download's name.
            if (QFileInfo(entry).isDir())
                QDir(entry).removeRecursively();
            else
                QFile::remove(entry);
        }
    }

    // Sends 300000 bytes in three pieces with 50 ms pauses, so the content has to be put together
    // from several arrivals and progress has to be reported along the way.
    void streamsChunksWithProgress()
    {
        LoopbackHttpServer server;
        const QByteArray content = body(300000);
        server.setScript({{LoopbackHttpServer::head(200, content.size()) + content.left(100000)},
                          {content.mid(100000, 100000), 50},
                          {content.mid(200000), 50, false, true}});
        QList<double> progress;
        const QString path = awaitTask(download(server.url(), nullptr, &progress));

        // The digits are a time in milliseconds since the epoch, which has thirteen digits from
        // 2001 until 2286.
        QVERIFY(QFileInfo(path).fileName().contains(QRegularExpression(QStringLiteral("^download_\\d{13}\\.zip$"))));
        QCOMPARE(QFileInfo(path).absolutePath(), QDir(m_temp).absolutePath());
        QCOMPARE(contentOf(path), content);
        QVERIFY(server.lastRequest().startsWith("GET /archive.zip HTTP/1.1\r\n"));
        QVERIFY(progress.size() >= 3);
        for (int i = 1; i < progress.size(); ++i)
            QVERIFY(progress[i] >= progress[i - 1]);
        QCOMPARE(progress.last(), 1.0);
        // A first value strictly between 0 and 1 proves that reporting begins while the body is
        // still arriving, not just once at the end.
        QVERIFY(progress.first() > 0.0 && progress.first() < 1.0);
    }

    // Two downloads that start in the same millisecond must not share (and truncate) one file.
    void takenNameIsNotReused()
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Occupies the names for 5 ms before now up to 499 ms after it, 505 files in all. A
        // download started inside that window finds the name for its own millisecond taken and has
        // to settle on another one.
        for (qint64 stamp = now - 5; stamp < now + 500; ++stamp)
            QVERIFY(writeFile(QDir(m_temp).filePath(FileDownloader::temporaryFileName(stamp)), "other download"));
        LoopbackHttpServer server;
        server.setScript(LoopbackHttpServer::answer(200, "mine"));
        const QString path = awaitTask(download(server.url(), nullptr, nullptr));
        QCOMPARE(contentOf(path), QByteArray("mine"));
        QCOMPARE(contentOf(QDir(m_temp).filePath(FileDownloader::temporaryFileName(now))), QByteArray("other download"));
        // Walks whatever is in the folder instead of the stamps, so an overwritten neighbour is
        // found wherever the download ended up.
        for (const QString &name : entriesOf(m_temp)) {
            if (QDir(m_temp).filePath(name) != path)
                QCOMPARE(contentOf(QDir(m_temp).filePath(name)), QByteArray("other download"));
        }
    }

    // A file the caller names is made new and private; one that exists already is left alone.
    void namedFileIsMadeNew()
    {
        LoopbackHttpServer server;
        server.setScript(LoopbackHttpServer::answer(200, "the installer"));
        const QString target = QDir(m_temp).filePath(QStringLiteral("setup.exe"));
        // The coroutine reaches its captures through the closure object, so the lambda is kept in
        // a named variable that outlives the task. Calling a temporary lambda would leave the
        // captures dangling after the first suspension. The other coroutine lambdas in these tests
        // are stored for the same reason.
        const auto downloadTo = [&]() -> QCoro::Task<QString> {
            FileDownloader downloader(std::make_unique<QNetworkAccessManager>(), m_temp);
            downloader.setTargetFile(target);
            co_return co_await downloader.download(server.url(), nullptr, {});
        };
        QCOMPARE(awaitTask(downloadTo()), target);
        QCOMPARE(contentOf(target), QByteArray("the installer"));
        // The group and other bits must be clear for both reading and writing, so only the owner
        // can get at the file.
        QVERIFY(!(QFileInfo(target).permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                       QFileDevice::ReadOther | QFileDevice::WriteOther)));
        // The exact listing also shows that no timestamped download file was made beside the named
        // one.
        QCOMPARE(entriesOf(m_temp), QStringList{QStringLiteral("setup.exe")});

        // Replaces the finished download with different content, so the second run would be caught
        // if it overwrote or removed the existing file.
        QVERIFY(writeFile(target, "planted"));
        // The system's reason alone: the caller says which file it is.
        QCOMPARE(failureOf<FileSystemError>(downloadTo()), QStringLiteral("File exists"));
        QCOMPARE(contentOf(target), QByteArray("planted"));
        QFile::remove(target);
    }

    // Without an announced length there is no total to divide by, so no fraction can be reported.
    // The end of the body is then marked by the closing connection, and the file must still be
    // complete.
    void withoutLengthReportsNoProgress()
    {
        LoopbackHttpServer server;
        const QByteArray content = body(50000);
        server.setScript({{LoopbackHttpServer::head(200, std::nullopt) + content.left(20000)},
                          {content.mid(20000), 30, false, true}});
        QList<double> progress;
        const QString path = awaitTask(download(server.url(), nullptr, &progress));
        QCOMPARE(contentOf(path), content);
        QVERIFY(progress.isEmpty());
    }

    // 206 and 204 are success codes in HTTP, yet they fail here like 404 and 500: neither delivers
    // the whole file in answer to a plain request.
    void failingStatusLeavesNoFile_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("not found") << 404;
        QTest::newRow("server error") << 500;
        QTest::newRow("partial content") << 206;
        QTest::newRow("no content") << 204;
    }

    void failingStatusLeavesNoFile()
    {
        QFETCH(int, status);
        LoopbackHttpServer server;
        // A 204 answer carries no body under HTTP, so this row sends none; the other rows send
        // text that must not end up in a file.
        server.setScript(LoopbackHttpServer::answer(status, status == 204 ? QByteArray() : QByteArray("nothing here")));
        const QString failure = failureOf<HttpError>(download(server.url(), nullptr, nullptr));
        QCOMPARE(failure, QStringLiteral("Download failed: %1").arg(status));
        QCOMPARE(entriesOf(m_temp), QStringList());
    }

    // The server closes the connection before the announced length: a failed download, not a file.
    void droppedConnectionFails_data()
    {
        QTest::addColumn<int>("sentBeforeClose");
        QTest::newRow("mid body") << 40000;
        QTest::newRow("right after the head") << 0;
    }

    void droppedConnectionFails()
    {
        QFETCH(int, sentBeforeClose);
        LoopbackHttpServer server;
        const QByteArray content = body(100000);
        // The head announces 100000 bytes but offers neither ranges nor a validator, so the drop
        // cannot be resumed and has to surface as an error. The 30 ms pause separates the data
        // from the close.
        server.setScript({{LoopbackHttpServer::head(200, content.size()) + content.left(sentBeforeClose)},
                          {QByteArray(), 30, false, true}});
        QList<double> progress;
        const QString failure = failureOf<NetworkSocketError>(download(server.url(), nullptr, &progress));
        QCOMPARE(failure, QStringLiteral("Download failed: the connection closed after %1 of 100000 bytes").arg(sentBeforeClose));
        QCOMPARE(entriesOf(m_temp), QStringList());
        // The list may be empty, as when no body byte was sent; what matters is that a broken
        // transfer never reports completion.
        for (double value : progress)
            QVERIFY(value < 1.0);
    }

    void unreachableServerFails()
    {
        QTcpServer closed;
        // Port 0 lets the system pick a free port. Closing the listener again leaves a port number
        // on which nothing accepts connections.
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        const QString failure =
            failureOf<NetworkSocketError>(download(QStringLiteral("http://127.0.0.1:%1/a.zip").arg(port), nullptr, nullptr));
        // The exact wording is left open here; the check only rules out texts with these two
        // prefixes, so an actual socket error message has to come back.
        QVERIFY2(!failure.startsWith(QLatin1String("no failure")) && !failure.startsWith(QLatin1String("unexpected")),
                 qPrintable(failure));
        QCOMPARE(entriesOf(m_temp), QStringList());
    }

    // The progress callback cancels from inside the first report. The 150 ms pauses keep the later
    // pieces from arriving together with the first, so the cancel lies between two chunks; a
    // second progress value would mean that more data was processed.
    void cancelBetweenChunksStopsBeforeWriting()
    {
        LoopbackHttpServer server;
        const QByteArray content = body(90000);
        server.setScript({{LoopbackHttpServer::head(200, content.size()) + content.left(30000)},
                          {content.mid(30000, 30000), 150},
                          {content.mid(60000), 150, false, true}});
        auto token = std::make_shared<CancelToken>();
        QList<double> progress;
        auto run = [&]() -> QCoro::Task<QString> {
            FileDownloader downloader(std::make_unique<QNetworkAccessManager>(), m_temp);
            ProgressCallback report = [&](double value) {
                progress.append(value);
                token->cancel();
            };
            co_return co_await downloader.download(server.url(), token, std::move(report));
        };
        QCOMPARE(failureOf<CancelledError>(run()), QStringLiteral("Installation was cancelled"));
        QCOMPARE(progress.size(), 1);
        QCOMPARE(entriesOf(m_temp), QStringList());
    }

    // A cancel aborts a transfer that is waiting for data at once, before or after the head.
    void cancelDuringStallAbortsAtOnce_data()
    {
        QTest::addColumn<bool>("beforeHead");
        QTest::newRow("waiting for the head") << true;
        QTest::newRow("waiting for the next chunk") << false;
    }

    // The third field of a step makes the server hold that step back. In the first row this holds
    // the entire answer, in the second the head and 1000 bytes go out and the remaining 2000 are
    // held.
    void cancelDuringStallAbortsAtOnce()
    {
        QFETCH(bool, beforeHead);
        LoopbackHttpServer server;
        const QByteArray content = body(3000);
        if (beforeHead)
            server.setScript({{LoopbackHttpServer::head(200, content.size()) + content, 0, true, true}});
        else
            server.setScript({{LoopbackHttpServer::head(200, content.size()) + content.left(1000)},
                              {content.mid(1000), 0, true, true}});
        auto token = std::make_shared<CancelToken>();
        // Fires from the event loop while the download is suspended, so the cancel has to wake a
        // transfer that receives no events of its own.
        QTimer::singleShot(300, this, [&] { token->cancel(); });
        auto run = [&]() -> QCoro::Task<QString> {
            // The stall time as it is (30 s): only the cancel can end the download as cancelled.
            FileDownloader downloader(std::make_unique<QNetworkAccessManager>(), m_temp);
            co_return co_await downloader.download(server.url(), token, {});
        };
        QCOMPARE(failureOf<CancelledError>(run()), QStringLiteral("Installation was cancelled"));
        // Confirms that the server had really reached the held step, so the cancel met a waiting
        // transfer and not one still being served.
        QVERIFY(server.stalled());
        QCOMPARE(entriesOf(m_temp), QStringList());
    }

    // No data for the stall time fails the download, however far it got.
    void stalledTransferFails_data()
    {
        QTest::addColumn<int>("sentBeforeStall");
        QTest::newRow("no head") << -1;
        QTest::newRow("mid body") << 1000;
    }

    // A negative sentBeforeStall selects the variant in which not even the head arrives; the other
    // row sends 1000 of 3000 bytes before the silence.
    void stalledTransferFails()
    {
        QFETCH(int, sentBeforeStall);
        LoopbackHttpServer server;
        const QByteArray content = body(3000);
        if (sentBeforeStall < 0)
            server.setScript({{LoopbackHttpServer::head(200, content.size()) + content, 0, true, true}});
        else
            // Slow but steady data is not a stall: four chunks 200 ms apart, then silence.
            server.setScript({{LoopbackHttpServer::head(200, content.size()) + content.left(250)},
                              {content.mid(250, 250), 200}, {content.mid(500, 250), 200},
                              {content.mid(750, 250), 200}, {content.mid(1000), 0, true, true}});
        auto run = [&]() -> QCoro::Task<QString> {
            FileDownloader downloader(std::make_unique<QNetworkAccessManager>(), m_temp);
            // The chunks leave at about 0, 200, 400 and 600 ms. A limit counted from the start
            // would expire at 500 ms, before the last chunk, whereas one restarted by each chunk
            // expires only in the silence that follows.
            downloader.setStallTimeout(std::chrono::milliseconds(500));
            co_return co_await downloader.download(server.url(), nullptr, {});
        };
        QCOMPARE(failureOf<Error>(run()), QStringLiteral("Download stalled"));
        // The stall was the server's silence, after every chunk it sent: steady data never counted.
        QVERIFY(server.stalled());
        QCOMPARE(entriesOf(m_temp), QStringList());
        // The tests shorten the stall time, so the default that applies without setStallTimeout is
        // pinned here.
        QCOMPARE(FileDownloader::defaultStallTimeout, std::chrono::milliseconds(30000));
    }

    // A dropped connection goes on from the bytes received when the server offers ranges and a
    // validator; anything else fails as a drop.
    void droppedConnectionResumes_data()
    {
        QTest::addColumn<QByteArray>("terms");  // headers of the first answer
        QTest::addColumn<int>("drops");         // connections cut short before the complete one
        QTest::addColumn<QByteArray>("resumeAnswer"); // "206", "200" or "206-wrong-start"
        QTest::addColumn<bool>("completes");
        const QByteArray tag = "Accept-Ranges: bytes\r\nETag: \"v1\"\r\n";
        QTest::newRow("entity tag") << tag << 1 << QByteArray("206") << true;
        QTest::newRow("last modified") << QByteArray("Accept-Ranges: bytes\r\nLast-Modified: Tue, 15 Dec 2026 10:00:00 GMT\r\n")
                                       << 1 << QByteArray("206") << true;
        QTest::newRow("three drops") << tag << 3 << QByteArray("206") << true;
        // Three resumes are the limit: the fourth drop ends the download although the server would
        // still serve ranges.
        QTest::newRow("four drops") << tag << 4 << QByteArray("206") << false;
        QTest::newRow("no ranges") << QByteArray("ETag: \"v1\"\r\n") << 1 << QByteArray("206") << false;
        // Without a validator there is no way to tell whether the remaining bytes belong to the
        // same file, so range support alone is not enough.
        QTest::newRow("no validator") << QByteArray("Accept-Ranges: bytes\r\n") << 1 << QByteArray("206") << false;
        // HTTP requires a strong validator in If-Range, and the W/ prefix marks this tag as weak.
        QTest::newRow("weak tag only") << QByteArray("Accept-Ranges: bytes\r\nETag: W/\"v1\"\r\n") << 1 << QByteArray("206") << false;
        // A 200 answer to a conditional range request means the validator no longer matches and
        // the whole new file follows. Its bytes must not be appended to the part already held.
        QTest::newRow("file changed") << tag << 1 << QByteArray("200") << false;
        QTest::newRow("wrong range") << tag << 1 << QByteArray("206-wrong-start") << false;
    }

    void droppedConnectionResumes()
    {
        QFETCH(QByteArray, terms);
        QFETCH(int, drops);
        QFETCH(QByteArray, resumeAnswer);
        QFETCH(bool, completes);
        const QByteArray content = body(100000);
        const int piece = 20000;
        // A plain request is cut after the first piece; a range request from piece k is cut after
        // one more piece, except the one that continues the last drop.
        LoopbackHttpServer server;
        // The answer depends only on the request text, not on a count of connections, so a request
        // repeated by the client library gets the same answer and does not upset the planned
        // number of drops.
        server.setScriptChooser([&](const QByteArray &request) -> QList<Step> {
            const qsizetype at = request.indexOf("Range: bytes=");
            if (at < 0)
                return {{LoopbackHttpServer::head(200, content.size(), terms) + content.left(piece)},
                        {QByteArray(), 30, false, true}};
            if (resumeAnswer == "200")
                return LoopbackHttpServer::answer(200, content);
            // 13 is the length of "Range: bytes=". For "Range: bytes=20000-" the slice runs from
            // behind the equals sign to the dash and gives 20000.
            const qint64 from = request.mid(at + 13, request.indexOf('-', at) - at - 13).toLongLong();
            // With drops = 3, offsets 20000 and 40000 give 1 and 2 and are cut again, while 60000
            // gives 3 and receives the rest. With drops = 4, offset 60000 is cut as well, which
            // uses up the last permitted resume.
            const bool last = from / piece >= drops;
            // The wrong-start row claims a range beginning one byte early, 19999 instead of 20000;
            // joining it on would shift the remainder. The terms are repeated so that a resumed
            // answer carries the same validator as the first.
            const QByteArray range = "Content-Range: bytes " +
                                     QByteArray::number(resumeAnswer == "206-wrong-start" ? from - 1 : from) +
                                     "-99999/100000\r\n" + terms;
            const QByteArray rest = content.mid(from);
            // The head announces the full remainder even when only one piece is sent, so the
            // client can see that this connection too ended early.
            return {{LoopbackHttpServer::head(206, rest.size(), range) + (last ? rest : rest.left(piece))},
                    {QByteArray(), 30, false, true}};
        });
        QList<double> progress;
        if (!completes) {
            const QString failure = failureOf<NetworkSocketError>(download(server.url(), nullptr, &progress));
            QVERIFY2(failure.startsWith(QLatin1String("Download failed: the connection closed after ")), qPrintable(failure));
            QCOMPARE(entriesOf(m_temp), QStringList());
            // Recognises the rows in which a resume is possible: a strong tag directly after the
            // ranges header, or a modification date. The weak tag has W/ before its quote and does
            // not match.
            const bool offersRanges = terms.contains("bytes\r\nETag: \"") || terms.contains("Last-Modified");
            // Four drops give three range requests. The changed file and the wrong range still
            // count one each, because the request goes out before its answer can be rejected.
            QCOMPARE(rangesAsked(server).size(), offersRanges ? std::min(drops, 3) : 0);
            return;
        }
        const QString path = awaitTask(download(server.url(), nullptr, &progress));
        QCOMPARE(contentOf(path), content);
        // The client library may repeat a plain request on its own; the range requests are ours.
        const QList<QByteArray> ranges = rangesAsked(server);
        // One range request per drop: none is skipped, and none follows after the complete answer.
        QCOMPARE(ranges.size(), drops);
        const QByteArray validator = terms.contains("ETag") ? QByteArray("\"v1\"") : QByteArray("Tue, 15 Dec 2026 10:00:00 GMT");
        for (int connection = 1; connection <= drops; ++connection) {
            // Request n must start where the earlier pieces end: 20000, 40000, then 60000. The
            // trailing "-\r\n" rules out a longer number and an explicit end offset.
            QVERIFY2(ranges[connection - 1].contains("Range: bytes=" + QByteArray::number(connection * piece) + "-\r\n"),
                     ranges[connection - 1].constData());
            QVERIFY(ranges[connection - 1].contains("If-Range: " + validator + "\r\n"));
        }
        // Progress goes on where it was, never back.
        for (int i = 1; i < progress.size(); ++i)
            QVERIFY(progress[i] >= progress[i - 1]);
        QCOMPARE(progress.last(), 1.0);
    }

    // A catalogue digest is checked before anything is handed on; a mismatch keeps nothing.
    void digestIsVerified_data()
    {
        QTest::addColumn<QString>("digest");
        QTest::addColumn<bool>("accepted");
        const QByteArray content = body(70000);
        const QString right = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
        QTest::newRow("matching") << right << true;
        // Hex digits mean the same in either case, so a digest in capitals must be accepted.
        QTest::newRow("matching, upper case") << right.toUpper() << true;
        QTest::newRow("other file") << QString(64, QLatin1Char('0')) << false;
        // A malformed digest has to fail the download; skipping the check for it would let
        // unverified content through.
        QTest::newRow("not a digest") << QStringLiteral("abc") << false;
    }

    void digestIsVerified()
    {
        QFETCH(QString, digest);
        QFETCH(bool, accepted);
        const QByteArray content = body(70000);
        LoopbackHttpServer server;
        // The content arrives in two pieces, so the digest has to cover the joined file and not a
        // single chunk.
        server.setScript({{LoopbackHttpServer::head(200, content.size()) + content.left(30000)},
                          {content.mid(30000), 20, false, true}});
        auto run = [&]() -> QCoro::Task<QString> {
            FileDownloader downloader(std::make_unique<QNetworkAccessManager>(), m_temp);
            downloader.setExpectedSha256(digest);
            co_return co_await downloader.download(server.url(), nullptr, {});
        };
        if (accepted) {
            QCOMPARE(contentOf(awaitTask(run())), content);
            return;
        }
        QCOMPARE(failureOf<FormatError>(run()), QStringLiteral("the download is damaged"));
        // The mismatch can only be known once the last byte is in, so by then a complete file
        // existed and had to be deleted.
        QCOMPARE(entriesOf(m_temp), QStringList());
    }

    // An install may end in an elevated extraction: a release build fetches archives over https
    // only; development and test builds also take http for the local stand-in service.
    void linkRule_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("release");
        QTest::addColumn<QString>("refusal"); // empty: fetched
        const QString notHttps = QStringLiteral("the download link is not an https address");
        const QString notWeb = QStringLiteral("the download link is not a web address");
        // Each link is tried under both rules. Only the http rows differ between them; the other
        // refusals hold for development builds too.
        for (const bool release : {true, false}) {
            const char *build = release ? "release" : "dev";
            // The explicit reference return type is needed: a deduced one would return QTestData
            // by value, and that type cannot be copied. The build name in the label keeps the row
            // names distinct across the two passes.
            const auto row = [build](const char *name) -> QTestData & { return QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(build, name))); };
            row("https") << "https://files.example.com/a.zip" << release << "";
            row("https, capitals and a port") << "HTTPS://Files.Example.com:8443/a.zip?x=1" << release << "";
            row("http") << "http://files.example.com/a.zip" << release << (release ? notHttps : QString());
            // Only the link's own scheme counts; a search for "https:" anywhere in the text would
            // wrongly accept this one.
            row("https only in the query") << "http://files.example.com/a.zip?u=https://x" << release << (release ? notHttps : QString());
            row("ftp") << "ftp://files.example.com/a.zip" << release << notWeb;
            row("local file") << "file:///tmp/a.zip" << release << notWeb;
            row("no scheme") << "files.example.com/a.zip" << release << notWeb;
            row("no host") << "https:///a.zip" << release << notWeb;
            row("empty") << "" << release << notWeb;
            row("not a URL") << "https://[files.example.com/a.zip" << release << notWeb;
        }
    }

    // The build kind is passed as an argument, so one test binary can check both the release rule
    // and the development rule.
    void linkRule()
    {
        QFETCH(QString, link);
        QFETCH(bool, release);
        QFETCH(QString, refusal);
        QCOMPARE(DownloadService::linkRefusal(link, release), refusal);
    }

    // A refused link is not asked for, and the installers fail with the reason.
    void refusedLinkSendsNothing()
    {
        LoopbackHttpServer server;
        server.setScript(LoopbackHttpServer::answer(200, "archive bytes"));
        QUrl link(server.url());
        // The link keeps the address of a server that is ready to answer, so the empty request
        // list below shows that the refusal came before any connection.
        link.setScheme(QStringLiteral("ftp"));
        PackInstallerService installer(m_root.filePath(QStringLiteral("refused/TallowMereData")));
        QCOMPARE(failureOf<Error>(installer.downloadAndExtractPack(link.toString(), nullptr, {})),
                 QStringLiteral("the download link is not a web address"));
        QCOMPARE(server.requests().size(), 0);
        QCOMPARE(entriesOf(m_temp), QStringList());
    }

    // The damaged archive is never extracted.
    void damagedDownloadIsNotExtracted()
    {
        const QString zip = m_root.filePath(QStringLiteral("damaged.zip"));
        QVERIFY(writeZip(zip, {{QStringLiteral("PackD/a.txt"), "alpha"}}));
        LoopbackHttpServer server;
        server.setScript(LoopbackHttpServer::answer(200, contentOf(zip)));
        const QString packs = m_root.filePath(QStringLiteral("damaged/TallowMereData"));
        PackInstallerService installer(packs);
        // The archive itself is valid and only the expected digest is wrong, so the error must
        // come from the digest check. Had extraction been tried first, the packs folder would
        // exist.
        QCOMPARE(failureOf<FormatError>(installer.downloadAndExtractPack(server.url(), nullptr, {}, QString(64, QLatin1Char('f')))),
                 QStringLiteral("the download is damaged"));
        QVERIFY(!QFileInfo::exists(packs));
        QCOMPARE(entriesOf(PrivateFolder::temporaryFolderPath()), QStringList());
    }

    // A download still waiting when the application quits leaves no temporary file behind.
    void quitRemovesTheTemporaryFile()
    {
        LoopbackHttpServer server;
        const QByteArray content = body(3000);
        server.setScript({{LoopbackHttpServer::head(200, content.size()) + content.left(1000)},
                          {content.mid(1000), 0, true, true}});
        // Declared outside the coroutine, so the downloader is still alive when the quit signal
        // arrives and while the task unwinds afterwards.
        FileDownloader downloader(std::make_unique<QNetworkAccessManager>(), m_temp);
        bool ended = false;
        auto run = [&]() -> QCoro::Task<> {
            // How the download ends is not the point here, so whatever it throws is swallowed and
            // ended is set either way. Otherwise the final wait could not tell that the coroutine
            // is done.
            try {
                co_await downloader.download(server.url(), nullptr, {});
            } catch (...) {
            }
            ended = true;
        };
        // A QCoro task starts running at once, up to its first suspension, so the transfer is
        // under way without being awaited.
        QCoro::Task<> running = run();
        // These two waits place the quit in mid-transfer: the file must exist first, and the
        // server must have sent its 1000 bytes and gone silent.
        QTRY_COMPARE(entriesOf(m_temp).size(), 1);
        QTRY_VERIFY(server.stalled());
        // Emitted by name because aboutToQuit is a private signal that only QCoreApplication
        // itself can emit directly. The direct connection runs its receivers before the call
        // returns, so the folder can be checked on the next line; the application keeps running.
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
        QCOMPARE(entriesOf(m_temp), QStringList());
        // Lets the held step go and then waits for the coroutine, which refers to locals of this
        // function and must finish before they are destroyed. The last check shows that late data
        // did not bring the file back.
        server.release();
        QTRY_VERIFY(ended);
        QCOMPARE(entriesOf(m_temp), QStringList());
    }

    void cancelAfterLastChunkHasNoEffect()
    {
        LoopbackHttpServer server;
        const QByteArray content = body(20000);
        server.setScript({{LoopbackHttpServer::head(200, content.size()) + content}, {QByteArray(), 100, false, true}});
        auto token = std::make_shared<CancelToken>();
        auto run = [&]() -> QCoro::Task<QString> {
            FileDownloader downloader(std::make_unique<QNetworkAccessManager>(), m_temp);
            ProgressCallback report = [&](double value) {
                // Cancels in the report for the final byte, while the server keeps the connection
                // open for another 100 ms. The complete file must win over the cancelled token.
                if (value >= 1.0)
                    token->cancel();
            };
            co_return co_await downloader.download(server.url(), token, std::move(report));
        };
        const QString path = awaitTask(run());
        QVERIFY(token->isCancelled());
        QCOMPARE(contentOf(path), content);
    }

    // A full disk is simulated with a file-size limit: the write fails, the partial file goes.
    void diskFullFailsAndRemovesFile()
    {
        LoopbackHttpServer server;
        const QByteArray content = body(400000);
        server.setScript({{LoopbackHttpServer::head(200, content.size()) + content, 0, false, true}});
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Exceeding the limit raises SIGXFSZ, whose default action ends the process. When it is
        // ignored, the write call fails with an error instead, much as on a full disk.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        // Only the soft limit is lowered; with the hard limit unchanged, an unprivileged process
        // may raise it again. 64 KiB is well below the 400000 bytes sent, so the write fails
        // partway.
        limited.rlim_cur = 64 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const QString failure = failureOf<FileSystemError>(download(server.url(), nullptr, nullptr));
        // Limit and handler apply to the whole process, so both are restored before the checks: a
        // failing QVERIFY returns at once and would leave later tests under the small limit.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
        QVERIFY2(failure.startsWith(QLatin1String("Cannot write")), qPrintable(failure));
        QCOMPARE(entriesOf(m_temp), QStringList());
    }

    void downloadAndExtractRemovesTemporaryFile()
    {
        const QString zip = m_root.filePath(QStringLiteral("pack.zip"));
        // The archive has an explicit folder entry as well as two files. The result lists only the
        // files, with their full paths below the packs folder.
        QVERIFY(writeZip(zip, {{QStringLiteral("PackA/"), {}}, {QStringLiteral("PackA/a.txt"), "alpha"},
                               {QStringLiteral("PackA/sub/b.txt"), "beta"}}));
        LoopbackHttpServer server;
        server.setScript(LoopbackHttpServer::answer(200, contentOf(zip)));
        const QString packs = m_root.filePath(QStringLiteral("appdata/TallowMereData"));
        PackInstallerService installer(packs);
        QList<double> progress;
        const QStringList files = awaitTask(installer.downloadAndExtractPack(
            server.url(), std::make_shared<CancelToken>(), [&](double value) { progress.append(value); }));
        QCOMPARE(files, (QStringList{packs + QStringLiteral("/PackA/a.txt"), packs + QStringLiteral("/PackA/sub/b.txt")}));
        QCOMPARE(contentOf(files.at(1)), QByteArray("beta"));
        QCOMPARE(progress.last(), 1.0);
        QCOMPARE(entriesOf(PrivateFolder::temporaryFolderPath()), QStringList());
    }

    void failedExtractionRemovesTemporaryFile()
    {
        LoopbackHttpServer server;
        // The transfer itself succeeds with status 200, so the failure arises in extraction and
        // the removal of a completely downloaded file is what gets tested.
        server.setScript(LoopbackHttpServer::answer(200, QByteArray(500, 'x')));
        DownloadService service;
        const QString failure = failureOf<FormatError>(
            service.downloadAndExtract(server.url(), m_root.filePath(QStringLiteral("target")), nullptr, {}));
        QVERIFY2(failure.contains(QLatin1String("not a zip archive")), qPrintable(failure));
        QCOMPARE(entriesOf(PrivateFolder::temporaryFolderPath()), QStringList());
        QVERIFY(!QFileInfo::exists(m_root.filePath(QStringLiteral("target"))));
    }

    void pluginCancellationIsReportedAndRaised()
    {
        LoopbackHttpServer server;
        server.setScript({{LoopbackHttpServer::head(200, 1000) + QByteArray(500, 'x')}, {QByteArray(500, 'y'), 100, false, true}});
        auto token = std::make_shared<CancelToken>();
        PluginInstallerService installer({}, m_root.filePath(QStringLiteral("Program Files/extensions")));
        // Set up before the installer runs, since the message checked below is printed while the
        // cancellation is being handled.
        ConsoleCapture console(ConsoleCapture::Quiet);
        const QString failure = failureOf<CancelledError>(
            installer.downloadAndExtractPlugin(server.url(), token, [&](double) { token->cancel(); }));
        QCOMPARE(failure, QStringLiteral("Installation was cancelled"));
        QVERIFY(console.text().contains(QLatin1String("cancel exception, cleanup extracted file\n")));
        QCOMPARE(entriesOf(PrivateFolder::temporaryFolderPath()), QStringList());
    }

    // Something that cannot be removed yet (here a folder in the file's place) is retried one
    // second apart until it goes; one that never goes is given up on after five attempts.
    void cleanupRetriesOneSecondApart()
    {
        // The real pause is pinned here because the run below uses 50 ms to stay quick.
        QCOMPARE(DownloadService::Durations().cleanupPause, std::chrono::milliseconds(1000));
        QCOMPARE(DownloadService::Durations().stall, FileDownloader::defaultStallTimeout);
        const QString path = QDir(m_temp).filePath(QStringLiteral("download_1.zip"));
        // Writing a file below the path turns the path itself into a non-empty folder, which
        // cannot be removed as a file.
        QVERIFY(writeFile(path + QStringLiteral("/held"), "x"));
        // The first attempt runs at once and fails; during the pause the folder gives way.
        auto cleanup = DownloadService::cleanupTempFile(path, std::chrono::milliseconds(50));
        QVERIFY(QFileInfo(path).isDir());
        // The task is suspended in its pause and no event loop runs in between, so the swap from
        // folder to file is finished before the second attempt.
        QDir(path).removeRecursively();
        QVERIFY(writeFile(path, "zip"));
        awaitTask(std::move(cleanup));
        QVERIFY(!QFileInfo::exists(path));
    }

    void cleanupGivesUpAfterFiveAttempts()
    {
        const QString path = QDir(m_temp).filePath(QStringLiteral("download_2.zip"));
        QVERIFY(writeFile(path + QStringLiteral("/held"), "x"));
        awaitTask(DownloadService::cleanupTempFile(path, std::chrono::milliseconds(20)));
        // The folder is still there and the task ended without an exception: giving up is quiet.
        // The cleanup between tests then removes the folder.
        QVERIFY(QFileInfo(path).isDir());
        // A path that does not exist must also end normally, since there is nothing left to
        // delete.
        awaitTask(DownloadService::cleanupTempFile(m_root.filePath(QStringLiteral("absent.zip"))));
    }
};

// Supplies a QCoreApplication, whose event loop drives the sockets, timers and coroutines, without
// needing a display.
QTEST_GUILESS_MAIN(TestDownload)
#include "test_install_download.moc"
