#include "core/errors.h"
#include "core/platform/private_folder.h"
#include "core/updater/app_version.h"
#include "core/updater/self_update_controller.h"
#include "loopback_http_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace mosswick;
using mosswick::test::LoopbackHttpServer;

namespace {

QByteArray description(const QString &version, const QUrl &installer, const QByteArray &payload)
{
    return QStringLiteral("{\"version\":\"%1\",\"releaseNotes\":\"Faster installs\",\"url\":\"%2\",\"sha256\":\"%3\",\"size\":%4}")
        .arg(version, installer.toString(),
             QString::fromLatin1(QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex()))
        .arg(payload.size())
        .toUtf8();
}

struct UpdateSite
{
    LoopbackHttpServer server;
    QByteArray installer = QByteArray("MZ installer bytes ").repeated(5000);

    void offer(const QString &version, const QByteArray &published)
    {
        server.setReply("/setup.exe", {200, installer});
        server.setReply("/updater/app-archive.json",
                        {200, description(version, server.url("/setup.exe"), published), "application/json"});
    }
};

int modeOf(const QString &path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

} // namespace

class TestSelfUpdate : public QObject
{
    Q_OBJECT
    QTemporaryDir m_temp;

private slots:
    void initTestCase()
    {
        QVERIFY(m_temp.isValid());
        qputenv("TMPDIR", m_temp.path().toLocal8Bit());
    }

    void versions_data()
    {
        QTest::addColumn<QString>("older");
        QTest::addColumn<QString>("newer");
        QTest::newRow("build number") << "0.0.1+1" << "0.0.1+2";
        QTest::newRow("patch beats build") << "0.0.1+9" << "0.0.2+1";
        QTest::newRow("missing build is 0") << "0.0.2" << "0.0.2+1";
        QTest::newRow("numeric, not textual") << "0.9.0" << "0.10.0";
        QTest::newRow("major") << "1.99.99+99" << "2.0.0";
    }
    void versions()
    {
        QFETCH(QString, older);
        QFETCH(QString, newer);
        QVERIFY(AppVersion::parse(older) && AppVersion::parse(newer));
        QVERIFY(*AppVersion::parse(older) < *AppVersion::parse(newer));
        QCOMPARE(*AppVersion::parse(newer), *AppVersion::parse(newer));
    }

    void malformedVersions_data()
    {
        QTest::addColumn<QString>("text");
        for (const char *text : {"", "1.2", "1.2.3.4", "v1.2.3", "1.2.3+", "1.2.3+x", "a.b.c"})
            QTest::newRow(text) << QString::fromLatin1(text);
    }
    void malformedVersions()
    {
        QFETCH(QString, text);
        QVERIFY(!AppVersion::parse(text));
    }

    void malformedDescriptions_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("not JSON") << QByteArray("<html>");
        QTest::newRow("array") << QByteArray("[]");
        QTest::newRow("nested 20,000 deep") << "{\"version\":\"1.0.0\",\"releaseNotes\":" + QByteArray(20000, '[') + QByteArray(20000, ']') + "}";
        QTest::newRow("no version") << QByteArray("{\"url\":\"https://x/s.exe\",\"sha256\":\"" + QByteArray(64, 'a') + "\"}");
        QTest::newRow("bad version") << QByteArray("{\"version\":\"new\",\"url\":\"https://x/s.exe\",\"sha256\":\"" +
                                                   QByteArray(64, 'a') + "\"}");
        QTest::newRow("no url") << QByteArray("{\"version\":\"1.0.0\",\"sha256\":\"" + QByteArray(64, 'a') + "\"}");
        QTest::newRow("short digest") << QByteArray("{\"version\":\"1.0.0\",\"url\":\"https://x/s.exe\",\"sha256\":\"abcd\"}");
        QTest::newRow("not hex") << QByteArray("{\"version\":\"1.0.0\",\"url\":\"https://x/s.exe\",\"sha256\":\"" +
                                               QByteArray(64, 'z') + "\"}");
    }
    void malformedDescriptions()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(FormatError, UpdateDescription::fromJson(json));
    }

    void check_data()
    {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<int>("state");
        QTest::newRow("newer") << "0.0.2+1" << int(SelfUpdateController::State::UpdateAvailable);
        QTest::newRow("same") << "0.0.1+1" << int(SelfUpdateController::State::UpToDate);
        QTest::newRow("older") << "0.0.1+0" << int(SelfUpdateController::State::UpToDate);
    }
    void check()
    {
        QFETCH(QString, offered);
        QFETCH(int, state);
        UpdateSite site;
        site.offer(offered, site.installer);
        SelfUpdateController controller(site.server.url("/updater/app-archive.json").toString(), "0.0.1+1", false);
        QCOMPARE(controller.state(), SelfUpdateController::State::Checking);
        QTRY_VERIFY(controller.state() != SelfUpdateController::State::Checking);
        QCOMPARE(int(controller.state()), state);
        if (controller.state() == SelfUpdateController::State::UpdateAvailable) {
            QCOMPARE(controller.newVersion(), offered);
            QCOMPARE(controller.releaseNotes(), QStringLiteral("Faster installs"));
        }
    }

    void unreachableSiteOffersNothing()
    {
        UpdateSite site;
        SelfUpdateController controller(site.server.url("/missing.json").toString(), "0.0.1+1", false);
        QTRY_COMPARE(controller.state(), SelfUpdateController::State::UpToDate);
    }

    void downloadsAndVerifies()
    {
        UpdateSite site;
        site.offer("0.0.2+2", site.installer);
        SelfUpdateController controller(site.server.url("/updater/app-archive.json").toString(), "0.0.1+1", false);
        QTRY_COMPARE(controller.state(), SelfUpdateController::State::UpdateAvailable);
        controller.startUpdate();
        QTRY_COMPARE(controller.state(), SelfUpdateController::State::ReadyToInstall);
        QCOMPARE(controller.progress(), 1.0);
        QFile file(controller.installerPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), site.installer);
        QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("setup.exe"));
        // A folder of a name nobody could guess, in the user's private folder, and only theirs.
        const QFileInfo folder(QFileInfo(file).path());
        QCOMPARE(folder.path(), PrivateFolder::temporaryFolderPath());
        QVERIFY2(folder.fileName().startsWith(QLatin1String("update-")) && folder.fileName() != QLatin1String("update-XXXXXX"),
                 qPrintable(folder.fileName()));
        QCOMPARE(modeOf(folder.filePath()), 0700);
        QCOMPARE(modeOf(file.fileName()), 0600);
        QDir(folder.filePath()).removeRecursively();
    }

    // A link planted where the private folder goes: the update is saved in a fresh folder of ours
    // instead, and nothing reaches the link's target.
    void plantedLinkDoesNotStopTheUpdate()
    {
        QTemporaryDir elsewhere;
        const QString usual = PrivateFolder::temporaryFolderPath();
        QDir(usual).removeRecursively();
        QVERIFY(QFile::link(elsewhere.path(), usual));
        UpdateSite site;
        site.offer("0.0.2+2", site.installer);
        SelfUpdateController controller(site.server.url("/updater/app-archive.json").toString(), "0.0.1+1", false);
        QTRY_COMPARE(controller.state(), SelfUpdateController::State::UpdateAvailable);
        controller.startUpdate();
        QTRY_COMPARE(controller.state(), SelfUpdateController::State::ReadyToInstall);
        const QString fresh = QFileInfo(QFileInfo(controller.installerPath()).path()).path();
        QVERIFY2(fresh.startsWith(usual + QLatin1Char('-')), qPrintable(controller.installerPath()));
        QCOMPARE(modeOf(fresh), 0700);
        QFile file(controller.installerPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), site.installer);
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QVERIFY(QFile::remove(usual));
        QVERIFY(QDir(fresh).removeRecursively());
    }

    void refusesAWrongDigest()
    {
        UpdateSite site;
        site.offer("0.0.2+2", QByteArray("something else"));
        SelfUpdateController controller(site.server.url("/updater/app-archive.json").toString(), "0.0.1+1", false);
        QTRY_COMPARE(controller.state(), SelfUpdateController::State::UpdateAvailable);
        controller.startUpdate();
        QTRY_COMPARE(controller.state(), SelfUpdateController::State::Failed);
        QVERIFY(controller.errorText().contains(QStringLiteral("SHA-256")));
        QVERIFY(controller.installerPath().isEmpty());
        QCOMPARE(QDir(PrivateFolder::temporaryFolderPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // Whatever arrives, even bytes matching the published digest, is no installer unless the
    // whole file came with a 200.
    void badDownloadsFail_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<qint64>("announced");
        QTest::addColumn<QString>("errorText");
        const QByteArray part = QByteArray("MZ partial ").repeated(100);
        QTest::newRow("not found") << 404 << part << qint64(-1)
                                   << "The update could not be downloaded: Download failed: 404";
        QTest::newRow("partial content") << 206 << part << qint64(-1)
                                         << "The update could not be downloaded: Download failed: 206";
        QTest::newRow("short body") << 200 << part << qint64(part.size() * 2)
                                    << QStringLiteral("The update could not be downloaded: Download failed: the connection "
                                                      "closed after %1 of %2 bytes")
                                           .arg(part.size())
                                           .arg(part.size() * 2);
    }
    void badDownloadsFail()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, sent);
        QFETCH(qint64, announced);
        QFETCH(QString, errorText);
        UpdateSite site;
        site.offer("0.0.2+2", sent);
        site.server.setReply("/setup.exe", {status, sent, "application/octet-stream", announced});
        SelfUpdateController controller(site.server.url("/updater/app-archive.json").toString(), "0.0.1+1", false);
        QTRY_COMPARE(controller.state(), SelfUpdateController::State::UpdateAvailable);
        controller.startUpdate();
        QTRY_COMPARE(controller.state(), SelfUpdateController::State::Failed);
        QCOMPARE(controller.errorText(), errorText);
        QVERIFY(controller.installerPath().isEmpty());
        QCOMPARE(QDir(PrivateFolder::temporaryFolderPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // A controller that goes mid-download leaves nothing behind.
    void destroyedMidDownloadRemovesTheFile()
    {
        UpdateSite site;
        site.offer("0.0.2+2", site.installer);
        site.server.setReply("/setup.exe", {200, site.installer.left(1000), "application/octet-stream", site.installer.size()});
        auto controller = std::make_unique<SelfUpdateController>(site.server.url("/updater/app-archive.json").toString(),
                                                                 "0.0.1+1", false);
        QTRY_COMPARE(controller->state(), SelfUpdateController::State::UpdateAvailable);
        controller->startUpdate();
        QTRY_VERIFY(!QDir(PrivateFolder::temporaryFolderPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
        controller.reset();
        QTRY_COMPARE(QDir(PrivateFolder::temporaryFolderPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void refusesPlainHttpWhenSecureIsRequired()
    {
        UpdateSite site;
        site.offer("0.0.2+2", site.installer);
        SelfUpdateController controller(site.server.url("/updater/app-archive.json").toString(), "0.0.1+1", true);
        QTRY_COMPARE(controller.state(), SelfUpdateController::State::UpdateAvailable);
        controller.startUpdate();
        QCOMPARE(controller.state(), SelfUpdateController::State::Failed);
        QVERIFY(controller.errorText().contains(QStringLiteral("HTTPS")));
    }

    void installerNames_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "https://x/u/Mosswick-Setup-0.0.2+2.exe" << "Mosswick-Setup-0.0.2+2.exe";
        QTest::newRow("encoded climb keeps only the name") << "https://x/u/..%2F..%2Fevil.exe" << "evil.exe";
        QTest::newRow("hidden file") << "https://x/u/.profile" << "Mosswick-Setup.exe";
        QTest::newRow("folder") << "https://x/u/" << "Mosswick-Setup.exe";
        QTest::newRow("spaces") << "https://x/u/my%20setup.exe" << "Mosswick-Setup.exe";
    }
    void installerNames()
    {
        QFETCH(QString, url);
        QFETCH(QString, name);
        QCOMPARE(SelfUpdateController::safeInstallerFileName(url), name);
    }
};

QTEST_GUILESS_MAIN(TestSelfUpdate)
#include "test_self_update.moc"
