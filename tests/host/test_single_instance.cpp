// The single-instance rule in process: the lock decides the first start, a later start's link
// reaches the first one through the local socket, and nothing else gets through.

#include "link_hand_off.h"
#include "single_instance.h"
#include "console_capture.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using mosswick::LinkHandOff;
using mosswick::SingleInstance;
using mosswick::test::ConsoleCapture;

namespace {

// A runtime folder whose socket path is exactly `bytes` long, below base.
QString folderWithSocketPath(const QString &base, int bytes)
{
    const QString socketName = QStringLiteral("/Mosswick-%1.socket").arg(getuid());
    const int fill = bytes - int(base.toLocal8Bit().size()) - 1 - int(socketName.size());
    return base + QLatin1Char('/') + QString(fill, QLatin1Char('r'));
}

// Another user's process on an abstract socket name, forked and turned into "nobody" (needs
// root). It either takes the name first and reports how many bytes a caller sent it, or calls the
// name with a stolen-looking link and waits until the other end drops it.
class OtherUser
{
public:
    enum Role { AnswersFirst, CallsIn };

    OtherUser(Role role, const QString &abstractName)
    {
        const QByteArray name = abstractName.toUtf8();
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
        if (::pipe(m_pipe) != 0)
            return;
        m_pid = ::fork();
        if (m_pid != 0)
            return;
        // The child: only plain system calls from here on, and _exit at the end.
        ::close(m_pipe[0]);
        ::alarm(20);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        char report = 'x';
        if (role == AnswersFirst) {
            if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), length) != 0 || ::listen(fd, 4) != 0)
                ::_exit(3);
            report = 'R';
            (void)::write(m_pipe[1], &report, 1);
            const int caller = ::accept(fd, nullptr, nullptr);
            char buffer[4096];
            ssize_t total = 0;
            ssize_t got = 0;
            while (caller >= 0 && (got = ::read(caller, buffer, sizeof buffer)) > 0)
                total += got;
            report = total == 0 ? '0' : '+';
            (void)::write(m_pipe[1], &report, 1);
            ::_exit(0);
        }
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), length) != 0)
            ::_exit(3);
        const char link[] = "nameapp://auth?code=stolen&state=x\n";
        (void)::write(fd, link, sizeof link - 1);
        char buffer[64];
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
        ::_exit(0);
    }

    ~OtherUser()
    {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_pipe[0]);
        ::close(m_pipe[1]);
    }

    bool started() const { return m_pid > 0; }
    // The next byte the child reports; blocks until it comes (the child ends itself in 20 s).
    char report()
    {
        char byte = 0;
        return ::read(m_pipe[0], &byte, 1) == 1 ? byte : char(0);
    }
    // True once the child has ended; never blocks.
    bool ended()
    {
        int status = 0;
        if (!m_reaped && ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_reaped = true;
            m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return m_reaped;
    }
    int exitCode() const { return m_exitCode; }

private:
    int m_pipe[2] = {-1, -1};
    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_exitCode = -1;
};

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void onlyOneStartClaimsTheFolder()
    {
        QTemporaryDir folder;
        SingleInstance first(folder.path());
        SingleInstance second(folder.path());
        QVERIFY(first.claim());
        QVERIFY(!second.claim());
        QVERIFY(first.claim()); // asking again keeps it

        QTemporaryDir otherFolder;
        SingleInstance elsewhere(otherFolder.path());
        QVERIFY(elsewhere.claim());
    }

    // Without XDG_RUNTIME_DIR: the user's private folder, never the shared temporary one. When
    // that folder cannot be trusted, the start runs as a first instance without the rule.
    void runtimeFolderWithoutXdgIsPrivate()
    {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray tmpdir = qgetenv("TMPDIR");
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_RUNTIME_DIR", runtime);
            qputenv("TMPDIR", tmpdir);
        });
        QTemporaryDir temp;
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        const QString expected = temp.filePath(QStringLiteral("Mosswick-%1").arg(getuid()));
        QCOMPARE(SingleInstance::defaultRuntimeFolder(), expected);
        QCOMPARE(QFileInfo(expected).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        SingleInstance first(expected);
        QVERIFY(first.claim());
        QVERIFY(QFileInfo(first.lockFilePath()).path() == expected);

        QTemporaryDir elsewhere;
        QVERIFY(QDir(expected).removeRecursively());
        QVERIFY(QFile::link(elsewhere.path(), expected));
        QCOMPARE(SingleInstance::defaultRuntimeFolder(), QString());
        SingleInstance unruled(SingleInstance::defaultRuntimeFolder());
        QVERIFY(unruled.claim());
        QVERIFY(!unruled.listen());
        QVERIFY(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }

    void lockOfADeadProcessIsTakenOver()
    {
        QTemporaryDir folder;
        SingleInstance probe(folder.path());
        QFile stale(probe.lockFilePath());
        QVERIFY(stale.open(QIODevice::WriteOnly));
        // No process has this id (above the kernel's pid_max).
        stale.write("4194399\nMosswick\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        stale.close();
        QVERIFY(probe.claim());
    }

    void lockOfARunningInstanceNeverGoesStale()
    {
        QTemporaryDir folder;
        SingleInstance first(folder.path());
        QVERIFY(first.claim());
        // An instance that has run for days is still the first one.
        QFile lock(first.lockFilePath());
        QVERIFY(lock.open(QIODevice::ReadWrite));
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
        lock.close();
        SingleInstance second(folder.path());
        QVERIFY(!second.claim());
    }

    void laterStartHandsItsLinkOver_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("received");
        const QString signIn = QStringLiteral("nameapp://auth?code=abc&state=xyz&register=false");
        QTest::newRow("sign-in link") << signIn << signIn;
        QTest::newRow("no link: only bring the window forward") << QString() << QString();
        QTest::newRow("not a nameapp link") << QStringLiteral("https://example.com/") << QString();
        QTest::newRow("non-ASCII") << QStringLiteral("NameApp://x?q=\u00fc\u65e5") << QStringLiteral("NameApp://x?q=\u00fc\u65e5");
        QTest::newRow("too long") << QStringLiteral("nameapp:") + QString(LinkHandOff::maxLinkBytes, QLatin1Char('a'))
                                  << QString();
    }

    void laterStartHandsItsLinkOver()
    {
        QFETCH(QString, link);
        QFETCH(QString, received);
        QTemporaryDir folder;
        SingleInstance first(folder.path());
        QVERIFY(first.claim());
        QVERIFY(first.listen());
        QSignalSpy messages(&first, &SingleInstance::messageReceived);

        SingleInstance later(folder.path());
        QVERIFY(!later.claim());
        QVERIFY(QCoro::waitFor(later.handOff(link)));
        QTRY_COMPARE(messages.count(), 1);
        QCOMPARE(messages.first().first().toString(), received);
    }

    void laterStartWaitsForAFirstInstanceStillStarting()
    {
        QTemporaryDir folder;
        SingleInstance first(folder.path());
        QVERIFY(first.claim());
        QSignalSpy messages(&first, &SingleInstance::messageReceived);
        // The first instance takes the lock before it can listen.
        QTimer::singleShot(700, &first, [&first] { first.listen(); });
        SingleInstance later(folder.path());
        QVERIFY(QCoro::waitFor(later.handOff(QStringLiteral("nameapp://late"))));
        QTRY_COMPARE(messages.count(), 1);
        QCOMPARE(messages.first().first().toString(), QStringLiteral("nameapp://late"));
    }

    void laterStartWithoutAFirstInstanceGivesUp()
    {
        QTemporaryDir folder;
        SingleInstance later(folder.path());
        QVERIFY(!QCoro::waitFor(later.handOff(QStringLiteral("nameapp://lost"))));
    }

    void socketLeftByACrashIsReplaced()
    {
        QTemporaryDir folder;
        SingleInstance first(folder.path());
        QFile leftover(first.serverName());
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();
        QVERIFY(first.claim());
        QVERIFY(first.listen());
    }

    // The socket lives in the private runtime folder when its path fits a socket address, and
    // otherwise under an abstract name: never as a file in the shared temporary folder, where
    // another user could take the name first.
    void socketPlace_data()
    {
        QTest::addColumn<int>("pathBytes");
        QTest::addColumn<bool>("abstract");
        QTest::newRow("short") << 60 << false;
        QTest::newRow("longest that fits") << 100 << false;
        QTest::newRow("one byte too long") << 101 << true;
        QTest::newRow("far too long") << 300 << true;
    }
    void socketPlace()
    {
        QFETCH(int, pathBytes);
        QFETCH(bool, abstract);
        QTemporaryDir base;
        const QString folder = folderWithSocketPath(base.path(), pathBytes);
        SingleInstance first(folder);
        QCOMPARE(first.usesAbstractName(), abstract);
        QVERIFY(first.claim());
        QVERIFY(first.listen());
        if (abstract) {
            QVERIFY(!first.serverName().contains(QLatin1Char('/')));
            QVERIFY(!QFileInfo::exists(QDir::temp().filePath(first.serverName())));
        } else {
            QCOMPARE(first.serverName().toLocal8Bit().size(), pathBytes);
            QCOMPARE(QFileInfo(first.serverName()).path(), folder);
        }
        QSignalSpy messages(&first, &SingleInstance::messageReceived);
        SingleInstance later(folder);
        QVERIFY(!later.claim());
        QVERIFY(QCoro::waitFor(later.handOff(QStringLiteral("nameapp://placed"))));
        QTRY_COMPARE(messages.count(), 1);
        QCOMPARE(messages.first().first().toString(), QStringLiteral("nameapp://placed"));
    }

    // An abstract name has no owner: another user may take it first or call it. The link (with
    // its authorization code) never reaches them, nothing of theirs reaches the application, and
    // both ends say so on the console.
    void otherUsersOnTheAbstractName_data()
    {
        QTest::addColumn<int>("role");
        QTest::newRow("another user answers first") << int(OtherUser::AnswersFirst);
        QTest::newRow("another user calls in") << int(OtherUser::CallsIn);
    }
    void otherUsersOnTheAbstractName()
    {
        QFETCH(int, role);
        if (::geteuid() != 0)
            QFAIL("playing another user needs root");
        QTemporaryDir base;
        const QString folder = folderWithSocketPath(base.path(), 200);
        SingleInstance first(folder);
        QVERIFY(first.usesAbstractName());
        QVERIFY(first.claim());
        QSignalSpy messages(&first, &SingleInstance::messageReceived);

        if (OtherUser::Role(role) == OtherUser::AnswersFirst) {
            OtherUser squatter(OtherUser::AnswersFirst, first.serverName());
            QVERIFY(squatter.started());
            QCOMPARE(squatter.report(), 'R');
            {
                ConsoleCapture console(ConsoleCapture::Quiet);
                QVERIFY(!first.listen());
                QCOMPARE(console.text(), QStringLiteral("The single-instance socket's name is taken: later starts cannot reach this instance\n"));
            }
            SingleInstance later(folder);
            ConsoleCapture console(ConsoleCapture::Quiet);
            QVERIFY(!QCoro::waitFor(later.handOff(QStringLiteral("nameapp://auth?code=secret&state=s"))));
            QCOMPARE(console.text(), QStringLiteral("Another user answers on the single-instance socket: the link is not handed over\n"));
            QCOMPARE(squatter.report(), '0'); // not one byte
            QTRY_VERIFY(squatter.ended());
            return;
        }

        QVERIFY(first.listen());
        OtherUser intruder(OtherUser::CallsIn, first.serverName());
        QVERIFY(intruder.started());
        QTRY_VERIFY_WITH_TIMEOUT(intruder.ended(), 10000);
        QCOMPARE(intruder.exitCode(), 0); // it did reach the socket
        QCOMPARE(messages.count(), 0);
        // This user's own later starts still get through.
        SingleInstance later(folder);
        QVERIFY(QCoro::waitFor(later.handOff(QStringLiteral("nameapp://own"))));
        QTRY_COMPARE(messages.count(), 1);
        QCOMPARE(messages.first().first().toString(), QStringLiteral("nameapp://own"));
    }

    void otherClientsAreIgnored_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("other scheme") << QByteArray("https://example.com/\n");
        QTest::newRow("invalid UTF-8") << QByteArray("nameapp://\xC3\n");
        QTest::newRow("control character") << QByteArray("nameapp://a\x01z\n");
        QTest::newRow("endless line") << QByteArray(3 * LinkHandOff::maxLinkBytes, 'n');
        QTest::newRow("oversized line") << QByteArray("nameapp:") + QByteArray(2 * LinkHandOff::maxLinkBytes, 'a') + '\n';
    }

    void otherClientsAreIgnored()
    {
        QFETCH(QByteArray, message);
        QTemporaryDir folder;
        SingleInstance first(folder.path());
        QVERIFY(first.claim());
        QVERIFY(first.listen());
        QSignalSpy messages(&first, &SingleInstance::messageReceived);

        // The client must not block: the first instance answers on this thread's event loop.
        QLocalSocket client;
        client.connectToServer(first.serverName());
        client.write(message);
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QLocalSocket::UnconnectedState, 10000);
        QCOMPARE(messages.count(), 0);

        // The instance still serves well-behaved starts afterwards.
        SingleInstance later(folder.path());
        QVERIFY(QCoro::waitFor(later.handOff(QStringLiteral("nameapp://after"))));
        QTRY_COMPARE(messages.count(), 1);
    }

    void linkHandOffDeliversOnlyAcceptableLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("sign-in link") << QStringLiteral("nameapp://auth?code=1&state=2") << true;
        QTest::newRow("capitals") << QStringLiteral("NAMEAPP:x") << true;
        QTest::newRow("longest") << QStringLiteral("nameapp:") + QString(LinkHandOff::maxLinkBytes - 8, QLatin1Char('a'))
                                 << true;
        QTest::newRow("one byte too long")
            << QStringLiteral("nameapp:") + QString(LinkHandOff::maxLinkBytes - 9, QLatin1Char('a')) + QChar(0xfc)
            << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("scheme later") << QStringLiteral(" nameapp:x") << false;
        QTest::newRow("line break") << QStringLiteral("nameapp:x\n--install-helper") << false;
        QTest::newRow("unpaired surrogate") << QStringLiteral("nameapp:") + QChar(0xD800) << false;
    }

    void linkHandOffDeliversOnlyAcceptableLinks()
    {
        QFETCH(QString, link);
        QFETCH(bool, delivered);
        QSignalSpy links(&LinkHandOff::instance(), &LinkHandOff::linkReceived);
        QCOMPARE(LinkHandOff::instance().deliver(link), delivered);
        QCOMPARE(links.count(), delivered ? 1 : 0);
    }

    void linkIsTakenFromTheArguments()
    {
        QCOMPARE(LinkHandOff::linkFromArguments({QStringLiteral("-x"), QStringLiteral("NameApp://a"),
                                                 QStringLiteral("nameapp://b")}),
                 QStringLiteral("NameApp://a"));
        QCOMPARE(LinkHandOff::linkFromArguments({QStringLiteral("https://a")}), QString());
        // Found by the fuzzer: a control character made it through unchecked.
        QCOMPARE(LinkHandOff::linkFromArguments({QStringLiteral("nameapp:s=x\x0fyz"), QStringLiteral("nameapp://b")}), QString());
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
