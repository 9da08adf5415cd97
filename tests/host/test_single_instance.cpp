// The single-instance rule in process: the lock decides the first start, a later start's link
// reaches the first one through the local socket, and nothing else gets through.

#include "link_hand_off.h"
#include "single_instance.h"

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

#include <unistd.h>

using mosswick::LinkHandOff;
using mosswick::SingleInstance;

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

    void longRuntimeFolderStillWorks()
    {
        QTemporaryDir base;
        const QString folder = base.path() + QLatin1Char('/') + QString(120, QLatin1Char('r'));
        SingleInstance first(folder);
        QVERIFY(first.claim());
        QVERIFY(first.listen());
        QVERIFY(!first.serverName().contains(QLatin1Char('/')));
        QSignalSpy messages(&first, &SingleInstance::messageReceived);
        SingleInstance later(folder);
        QVERIFY(QCoro::waitFor(later.handOff(QStringLiteral("nameapp://long"))));
        QTRY_COMPARE(messages.count(), 1);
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
