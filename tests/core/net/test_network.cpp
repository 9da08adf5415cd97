/*
 * Checks how network failures are sorted into two kinds of exception, how a short request and a
 * download treat the same proxy failure and the same redirect, and how long a shared network
 * manager lives. Failures reach the tests as exception pointers: failureOf drives a task and
 * captures what it throws, and kindOf turns that into a word that can be compared. The request
 * tests run against the loopback interface, with either a scripted server or a port where nobody
 * listens.
 */
#include "core/errors.h"
#include "core/net/file_downloader.h"
#include "core/net/http_client.h"
#include "core/net/network_access_manager_factory.h"
#include "core/net/network_errors.h"
#include "await_task.h"
#include "loopback_http_server.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace mosswick;
using namespace mosswick::test;

namespace {

// The failure must not be null, because std::rethrow_exception requires a real exception. One that
// does not derive from std::exception passes through to the caller.
QString kindOf(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const NetworkSocketError &) {
        // Handlers are tried in order, so the specific types have to stand before std::exception,
        // which would otherwise take them and answer "other".
        return QStringLiteral("socket");
    } catch (const HttpError &) {
        return QStringLiteral("http");
    } catch (const std::exception &) {
        return QStringLiteral("other");
    }
}

// Drops the task's result and keeps only its exception. A task that succeeds gives a null pointer,
// which kindOf cannot take.
template<typename T>
std::exception_ptr failureOf(QCoro::Task<T> task)
{
    try {
        await(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// A loopback port on which nothing listens.
quint16 closedPort()
{
    QTcpServer probe;
    // With no port given, the system picks a free one. The probe stops listening when it is
    // destroyed on return, which leaves a port number that was free a moment ago; 0 means that
    // listening failed.
    if (!probe.listen(QHostAddress::LocalHost))
        return 0;
    return probe.serverPort();
}

} // namespace

class TestNetwork : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs errorMapping once for each row here, and the column names and types must match
    // its QFETCH lines.
    void errorMapping_data()
    {
        QTest::addColumn<QNetworkReply::NetworkError>("error");
        QTest::addColumn<QString>("kind");
        // No connection could be made, to the host or to the proxy.
        QTest::newRow("refused") << QNetworkReply::ConnectionRefusedError << "socket";
        QTest::newRow("host not found") << QNetworkReply::HostNotFoundError << "socket";
        QTest::newRow("no network session") << QNetworkReply::NetworkSessionFailedError << "socket";
        QTest::newRow("network down") << QNetworkReply::TemporaryNetworkFailureError << "socket";
        QTest::newRow("unknown network") << QNetworkReply::UnknownNetworkError << "socket";
        QTest::newRow("proxy refused") << QNetworkReply::ProxyConnectionRefusedError << "socket";
        QTest::newRow("proxy not found") << QNetworkReply::ProxyNotFoundError << "socket";
        // Connected, then something went wrong.
        QTest::newRow("host closed") << QNetworkReply::RemoteHostClosedError << "http";
        QTest::newRow("timed out") << QNetworkReply::TimeoutError << "http";
        QTest::newRow("cancelled") << QNetworkReply::OperationCanceledError << "http";
        QTest::newRow("TLS handshake") << QNetworkReply::SslHandshakeFailedError << "http";
        // A proxy that closes the connection had first accepted it, so this is "http", while a
        // proxy that refused is "socket".
        QTest::newRow("proxy closed") << QNetworkReply::ProxyConnectionClosedError << "http";
        QTest::newRow("proxy timed out") << QNetworkReply::ProxyTimeoutError << "http";
        QTest::newRow("proxy wants a password") << QNetworkReply::ProxyAuthenticationRequiredError << "http";
        QTest::newRow("not found") << QNetworkReply::ContentNotFoundError << "http";
        QTest::newRow("protocol") << QNetworkReply::ProtocolFailure << "http";
        QTest::newRow("unknown") << QNetworkReply::UnknownContentError << "http";
    }
    void errorMapping()
    {
        QFETCH(QNetworkReply::NetworkError, error);
        QFETCH(QString, kind);
        const std::exception_ptr failure = networkErrorOf(error, QStringLiteral("the reply's own words"));
        QCOMPARE(kindOf(failure), kind);
        // An exception pointer can be rethrown again after kindOf has used it. Catching the common
        // base lets one check cover both kinds: the text must arrive unchanged.
        try {
            std::rethrow_exception(failure);
        } catch (const Error &mapped) {
            QCOMPARE(mapped.text(), QStringLiteral("the reply's own words"));
        }
    }

    // The short requests and the downloads see a proxy that cannot be reached alike.
    void unreachableProxyIsASocketErrorForEveryUser()
    {
        const quint16 port = closedPort();
        QVERIFY(port != 0);
        const QNetworkProxy before = QNetworkProxy::applicationProxy();
        // The application proxy is shared by the whole process. The guard below puts the old one
        // back on every return, including the early one of a failed QCOMPARE.
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port));
        const auto restore = qScopeGuard([before] { QNetworkProxy::setApplicationProxy(before); });
        // A name that never resolves: only the proxy could reach it.
        const QUrl url(QStringLiteral("http://mosswick.invalid/archive.zip"));

        QCOMPARE(kindOf(failureOf(HttpClient::get(url, {}))), QStringLiteral("socket"));
        QTemporaryDir folder;
        FileDownloader downloader(NetworkAccessManagerFactory::create(), folder.path());
        QCOMPARE(kindOf(failureOf(downloader.download(url.toString(), nullptr, nullptr))), QStringLiteral("socket"));
        // The failed download must leave no file behind, not even a partial one.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList());
    }

    // A 3xx is the reply of a short request; a download follows it.
    void redirects()
    {
        LoopbackHttpServer server;
        // One chooser serves both halves of the test. The space after /moved ends the path in the
        // request line, so a longer path such as /moved2 gets the archive instead of the redirect.
        server.setScriptChooser([&server](const QByteArray &request) {
            if (request.startsWith("GET /moved "))
                return QList<LoopbackHttpServer::Step>{
                    {LoopbackHttpServer::head(302, 0, "Location: " + server.url(QStringLiteral("/archive.zip")).toLatin1() + "\r\n"),
                     0, false, true}};
            return LoopbackHttpServer::answer(200, "the archive");
        });
        const HttpReply reply = await(HttpClient::get(QUrl(server.url(QStringLiteral("/moved"))), {}));
        QCOMPARE(reply.status, 302);

        QTemporaryDir folder;
        FileDownloader downloader(NetworkAccessManagerFactory::create(), folder.path());
        // The same address that gave the short request a 302 must end here in a file with the body
        // of /archive.zip.
        const QString path = await(downloader.download(server.url(QStringLiteral("/moved")), nullptr, nullptr));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("the archive"));
        file.remove();
    }

    // A manager serves only its own thread; a worker's goes when the worker ends.
    void sharedManagerPerThread()
    {
        QNetworkAccessManager *mine = &NetworkAccessManagerFactory::shared();
        QCOMPARE(&NetworkAccessManagerFactory::shared(), mine);
        // A QPointer turns null when its object is destroyed, which is how the end of the worker's
        // manager is noticed.
        QPointer<QNetworkAccessManager> workers;
        std::unique_ptr<QThread> worker(QThread::create([&workers] {
            workers = &NetworkAccessManagerFactory::shared();
            // Two calls in one thread must give the same manager. If they differ, the null set
            // here makes the later check of seen fail.
            if (workers != &NetworkAccessManagerFactory::shared())
                workers = nullptr;
        }));
        QNetworkAccessManager *seen = nullptr; // the worker's, just before it ends
        // The direct connection runs this in the worker thread while its manager still exists. A
        // queued call would need the main thread's event loop, which does not run during wait.
        QObject::connect(worker.get(), &QThread::finished, worker.get(), [&] { seen = workers.data(); }, Qt::DirectConnection);
        worker->start();
        QVERIFY(worker->wait(10000));
        QVERIFY(seen);
        // Only the address is compared; by now the object behind seen is gone and must not be
        // used.
        QVERIFY(seen != mine);
        QVERIFY(!workers);
    }
};

QTEST_GUILESS_MAIN(TestNetwork)
#include "test_network.moc"
