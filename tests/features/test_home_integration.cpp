/*
 * Runs real downloads, installs, removals and signed updates over HTTP against a service process
 * that the tests steer through its control routes, telling it beforehand which fault, app version
 * or signature to serve. The catalogue is fetched once at the start, and its smallest pack is the
 * one the install tests use. All files go into one temporary folder kept for the whole run.
 * Faults, the record file and notifications are reset before each test; the served app version and
 * signature mode are not, so the updater tests put those back at their end.
 */
#include "await_task.h"
#include "banner_texts.h"
#include "event_waits.h"
#include "console_capture.h"
#include "devservice_process.h"
#include "features/install_control/install_remove_controller.h"
#include "features/self_update/installer_hand_over.h"
#include "shared/notification_center.h"

#include "core/catalogue/catalogue_entry.h"
#include "core/record/installed_record.h"
#include "core/updater/self_update_controller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <memory>

using namespace mosswick;
using Json = nlohmann::ordered_json;
using mosswick::test::bannerTexts;

namespace {


// A file that cannot be opened reads as an empty object, so contains() is false for a record never
// written just as for one whose entry is gone. A file that does open must hold valid JSON: parse()
// throws on anything else, an empty file included.
Json readRecord(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return Json::object();
    return Json::parse(in.readAll().toStdString());
}

} // namespace

// The install/remove control and the update prompt's controller against the stand-in service.
class TestHomeIntegration : public QObject
{
    Q_OBJECT

    test::DevService m_service;
    // Holds the record file, the packs folder and the update file named in serviceTrust(). It is
    // deleted with the test object, so files left by one test stay until the run ends.
    QTemporaryDir m_dir;
    // Raw catalogue entry, null until initTestCase() has picked one; makePackControl() relies on
    // it being set.
    Json m_pack;

    QString recordFile() const { return m_dir.filePath(QStringLiteral("installed_plugins.json")); }

    // Gives each test a fresh control, so only the files on disk carry over between them. Nothing
    // is started here: one test calls start() first, the others go straight to handleDownload().
    std::unique_ptr<InstallRemoveController> makePackControl()
    {
        auto control = std::make_unique<InstallRemoveController>();
        control->setRecordFile(recordFile());
        control->setPacksFolder(m_dir.filePath(QStringLiteral("TallowMereData")));
        control->setKind(ItemKind::Pack);
        // A key missing from the entry would be inserted as null by operator[], and get() then
        // throws, so an incomplete pack shows up here and not later in the install.
        control->setItemId(m_pack["id"].get<qint64>());
        control->setVersion(QString::fromStdString(m_pack["version"].get<std::string>()));
        control->setLinkDownload(QString::fromStdString(m_pack["linkDownload"].get<std::string>()));
        // The size as the catalogue reply states it: checked against this machine's free space.
        control->setSize(Pack::fromJson(m_pack, ItemKind::Pack).size);
        return control;
    }

private slots:
    // QtTest runs no test function when this one fails, so the tests may take a running service
    // and a chosen pack for granted.
    void initTestCase()
    {
        QVERIFY2(m_service.start(), "devservice did not start (run npm ci in devservice/)");
        const Json tokens = m_service.control("POST", QStringLiteral("/tokens"), {{"email", "ann@example.com"}});
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(m_service.baseUrl() + QStringLiteral("/plugins-and-packs?type=Premiere%20Pro")));
        request.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(tokens["accessToken"].get<std::string>()));
        // Declared after the manager and so destroyed before it. The manager is the reply's parent
        // and would otherwise delete it a second time.
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        // Connected before control returns to the event loop, so the end of the request cannot be
        // missed.
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
        const Json catalogue = Json::parse(reply->readAll().toStdString());
        // The smallest pack keeps the test quick.
        for (const Json &pack : catalogue["data"]["packs"]) {
            // A running minimum: the first pack is taken because m_pack is still null, later ones
            // only when strictly smaller. Sizes 5, 3, 3 keep the second pack. The null test must
            // come first, as a null entry has no size to compare.
            if (m_pack.is_null() || pack["size"].get<qint64>() < m_pack["size"].get<qint64>())
                m_pack = pack;
        }
        QVERIFY(!m_pack.is_null());
    }
    // Runs before each test and each data row. A fault left in place, such as the 500 on
    // downloads, would otherwise hit the next test's transfer.
    void init()
    {
        m_service.control("DELETE", QStringLiteral("/faults"));
        QFile::remove(recordFile());
        // One instance serves the whole process, so notifications of an earlier test would still
        // be there.
        NotificationCenter::instance()->clear();
    }

    // The record maps a key to an array of installed file paths. The first path is the probe: it
    // must exist after the install and be gone after the removal.
    void installThenUninstall()
    {
        auto control = makePackControl();
        control->start();
        // The checks have run: the record queue takes one cycle at a time, so a cycle queued now
        // ends after theirs.
        test::await(InstalledRecord::remove(recordFile() + QStringLiteral(".absent"), QStringLiteral("pack"), 0));
        test::runQueued();
        QCOMPARE(control->state(), InstallRemoveController::NotInstalled);
        control->handleDownload();
        QTRY_COMPARE_WITH_TIMEOUT(control->state(), InstallRemoveController::Installed, 20000);
        // For a pack with id 42 the key is "pack-42".
        const std::string key = "pack-" + std::to_string(control->itemId());
        const Json record = readRecord(recordFile());
        // These two checks must precede the indexing below: the record is const, and nlohmann's
        // const operator[] neither inserts a missing key nor checks for it at run time in a
        // release build.
        QVERIFY(record.contains(key));
        QVERIFY(!record[key].empty());
        const QString first = QString::fromStdString(record[key][0].get<std::string>());
        QVERIFY(QFile::exists(first));
        QVERIFY(bannerTexts().isEmpty());
        QVERIFY(control->size() > 0);
        // The details' folder: the pack's own folder below the packs folder, holding its files.
        QTRY_VERIFY(!control->installedFolder().isEmpty());
        QCOMPARE(QFileInfo(control->installedFolder()).path(), m_dir.filePath(QStringLiteral("TallowMereData")));
        QVERIFY(QFileInfo(control->installedFolder()).isDir());
        // The slash matters: without it a folder "Pack" would also accept a file in its sibling
        // "Pack2".
        QVERIFY(first.startsWith(control->installedFolder() + QLatin1Char('/')));

        // Set up before the call, so a signal emitted straight from handleUninstall() would count
        // too.
        QSignalSpy removed(control.get(), &InstallRemoveController::uninstallComplete);
        control->handleUninstall();
        QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, 10000);
        QCOMPARE(control->state(), InstallRemoveController::NotInstalled);
        QVERIFY(!QFile::exists(first));
        QVERIFY(!readRecord(recordFile()).contains(key));
        QCOMPARE(control->installedFolder(), QString());
    }

    // The banner is waited for, but state and progress are then read without waiting, so the
    // control must have fallen back by the time the banner is up.
    void serverErrorFromTheDownload()
    {
        m_service.control("POST", QStringLiteral("/faults"), {{"path", "/downloads/*"}, {"status", 500}});
        auto control = makePackControl();
        control->handleDownload();
        QTRY_COMPARE_WITH_TIMEOUT(bannerTexts(), QStringList{QStringLiteral("Installation failed: Download failed: 500")}, 10000);
        QCOMPARE(control->state(), InstallRemoveController::NotInstalled);
        QCOMPARE(control->progress(), 0.0);
    }

    // The throttle keeps the transfer open long enough to be cancelled: at 2000 bytes a second, a
    // file of 20,000 bytes takes about ten seconds.
    void cancelDuringAThrottledDownload()
    {
        m_service.control("POST", QStringLiteral("/faults"), {{"path", "/downloads/*"}, {"bytesPerSecond", 2000}});
        auto control = makePackControl();
        control->handleDownload();
        // Cancelling only after some progress makes sure that a running transfer is hit, not one
        // still being set up.
        QTRY_VERIFY_WITH_TIMEOUT(control->progress() > 0.0, 10000);
        control->handleCancel();
        // No event loop runs between the cancel and this check, so the state must change inside
        // handleCancel(). It is checked again after the banner, in case the end of the aborted
        // transfer changed it.
        QCOMPARE(control->state(), InstallRemoveController::NotInstalled);
        QTRY_COMPARE_WITH_TIMEOUT(bannerTexts(), QStringList{QStringLiteral("Installation was cancelled")}, 10000);
        QCOMPARE(control->state(), InstallRemoveController::NotInstalled);
        QVERIFY(!readRecord(recordFile()).contains("pack-" + std::to_string(control->itemId())));
        // Let the cancel window run out, so that nothing is left waiting when the process ends.
        QTRY_VERIFY(!control->isCancelled());
    }

    // The stand-in's own throw-away key, as a development build trusts it.
    UpdateTrust serviceTrust() const
    {
        QFile pem(m_service.updateKeyPath());
        // Without a readable key file the result is a default UpdateTrust, and the tests that
        // expect an offer then fail.
        if (!pem.open(QIODevice::ReadOnly))
            return {};
        // Each controller gets the same file path, and init() does not remove that file, so what
        // is kept there carries over between the updater tests.
        return {{*Ed25519PublicKey::fromPem(pem.readAll())}, false, m_dir.filePath(QStringLiteral("newest_update.json"))};
    }
    // Though it stands among the private slots, this is not run as a test: QtTest calls only slots
    // that return void and take no arguments.
    QString descriptionUrl() const { return m_service.baseUrl() + QStringLiteral("/updater/app-archive.json"); }
    // Counts over the service's whole request log, so a test that expects zero must clear the log
    // first.
    int installerRequests()
    {
        const Json log = m_service.control("GET", QStringLiteral("/requests"));
        int count = 0;
        for (const Json &entry : log["requests"]) {
            // rfind() with position 0 can match only at the start, which makes this a prefix test:
            // any version in the file name counts, while the description's own path does not.
            if (entry["path"].get<std::string>().rfind("/updater/Mosswick-Setup-", 0) == 0)
                ++count;
        }
        return count;
    }

    // The description is genuine and the version is offered; only the installer's bytes are
    // replaced, so the refusal has to come after startUpdate().
    void updaterRefusesAWrongHash()
    {
        m_service.control("POST", QStringLiteral("/app-version"), {{"version", "0.0.2+1"}, {"releaseNotes", "Faster"}});
        m_service.control("POST", QStringLiteral("/faults"),
                          {{"path", "/updater/Mosswick-Setup-*"}, {"status", 200}, {"body", "tampered installer"},
                           {"contentType", "application/octet-stream"}});
        // The check begins on construction, so the version and the fault must be posted before
        // this line.
        SelfUpdateController controller(descriptionUrl(), QStringLiteral("0.0.1+1"), serviceTrust());
        QTRY_COMPARE_WITH_TIMEOUT(controller.state(), SelfUpdateController::State::UpdateAvailable, 10000);
        QCOMPARE(controller.newVersion(), QStringLiteral("0.0.2+1"));
        controller.startUpdate();
        QTRY_COMPARE_WITH_TIMEOUT(controller.state(), SelfUpdateController::State::Failed, 10000);
        QVERIFY(!controller.errorText().isEmpty());
        // A controller that has failed cannot be handed over: the call returns false and reports
        // failed exactly once, without waiting.
        InstallerHandOver handOver;
        QSignalSpy failed(&handOver, &InstallerHandOver::failed);
        QVERIFY(!handOver.handOver(&controller));
        QCOMPARE(failed.count(), 1);
        m_service.control("DELETE", QStringLiteral("/app-version"));
    }

    // A new version with a good signature is offered, downloaded and handed over (here: checked
    // again and shown, as there is no installer to run).
    void updaterAcceptsTheSignedVersion()
    {
        m_service.control("POST", QStringLiteral("/app-version"), {{"version", "0.0.2+1"}});
        SelfUpdateController controller(descriptionUrl(), QStringLiteral("0.0.1+1"), serviceTrust());
        QTRY_COMPARE_WITH_TIMEOUT(controller.state(), SelfUpdateController::State::UpdateAvailable, 10000);
        controller.startUpdate();
        QTRY_COMPARE_WITH_TIMEOUT(controller.state(), SelfUpdateController::State::ReadyToInstall, 10000);
        QVERIFY(InstallerHandOver::canHandOver(&controller));
        const QString path = controller.installerPath();
        // launchInstaller() returns an optional, and QCOMPARE wants both sides of one type, hence
        // the wrapping.
        QCOMPARE(controller.launchInstaller(), std::optional(InstallerLaunch::Outcome::Shown));
        QVERIFY(QFile::exists(path));
        // Read-only for everyone, its owner included.
        QVERIFY(!(QFileInfo(path).permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther)));
        // The shown installer stays on disk, so the test removes the folder that holds it.
        QDir(QFileInfo(path).path()).removeRecursively();
        m_service.control("DELETE", QStringLiteral("/app-version"));
    }

    // The stand-in's bad signatures and an old version: no prompt, one console line, no download.
    void updaterRefusesWhatThePublisherDidNotSign_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("line");
        // Shared by three rows: a well-formed signature that does not verify gives the same line
        // whatever the cause, while a missing or malformed one has its own.
        const QString untrusted = QStringLiteral("Update refused: the description's signature is not by a trusted key");
        QTest::newRow("re-signed with another key") << "other-key" << "0.0.2+1" << untrusted;
        QTest::newRow("url changed after signing") << "url-changed" << "0.0.2+1" << untrusted;
        QTest::newRow("signed over other bytes") << "other-bytes" << "0.0.2+1" << untrusted;
        QTest::newRow("signature missing") << "missing" << "0.0.2+1" << "Update refused: the description is not signed";
        QTest::newRow("signature malformed") << "malformed" << "0.0.2+1"
                                             << "Update refused: the description's signature is malformed";
        QTest::newRow("signature truncated") << "truncated" << "0.0.2+1"
                                             << "Update refused: the description's signature is malformed";
        // The build number 7 is above the running 1, yet 0.0.0 is below 0.0.1, so the part before
        // the plus sign has to decide.
        QTest::newRow("old version, good signature") << "good" << "0.0.0+7"
                                                     << "Update refused: version 0.0.0+7 is older than the running 0.0.1+1";
    }
    void updaterRefusesWhatThePublisherDidNotSign()
    {
        QFETCH(QString, mode);
        QFETCH(QString, version);
        QFETCH(QString, line);
        m_service.control("POST", QStringLiteral("/app-version"), {{"version", version.toStdString()}});
        m_service.control("POST", QStringLiteral("/app-signature"), {{"mode", mode.toStdString()}});
        // Drops the downloads of earlier tests and rows, so that the zero expected below speaks
        // for this row alone.
        m_service.control("DELETE", QStringLiteral("/requests"));
        {
            // Capturing must begin before the controller exists, as its check starts on
            // construction and may write the line at any time after.
            test::ConsoleCapture console;
            SelfUpdateController controller(descriptionUrl(), QStringLiteral("0.0.1+1"), serviceTrust());
            // Waits for the check to end, not for the expected state, so a wrong outcome fails at
            // once and shows which state it was.
            QTRY_VERIFY_WITH_TIMEOUT(controller.state() != SelfUpdateController::State::Checking, 10000);
            QCOMPARE(controller.state(), SelfUpdateController::State::UpToDate);
            // Comparing with a one-element list demands exactly one refusal; unrelated console
            // lines are filtered out.
            QCOMPARE(console.lines().filter(QStringLiteral("Update refused")), QStringList{line});
            // With no update on offer, a start must change nothing.
            controller.startUpdate();
            QCOMPARE(controller.state(), SelfUpdateController::State::UpToDate);
        }
        QCOMPARE(installerRequests(), 0);
        m_service.control("DELETE", QStringLiteral("/app-signature"));
        m_service.control("DELETE", QStringLiteral("/app-version"));
    }

    // An installer replaced in the private folder before it is handed over is not started.
    void updaterRefusesAnInstallerReplacedBeforeTheHandOver()
    {
        m_service.control("POST", QStringLiteral("/app-version"), {{"version", "0.0.2+1"}});
        SelfUpdateController controller(descriptionUrl(), QStringLiteral("0.0.1+1"), serviceTrust());
        QTRY_COMPARE_WITH_TIMEOUT(controller.state(), SelfUpdateController::State::UpdateAvailable, 10000);
        controller.startUpdate();
        QTRY_COMPARE_WITH_TIMEOUT(controller.state(), SelfUpdateController::State::ReadyToInstall, 10000);
        const QString path = controller.installerPath();
        // The replacement gets the same length, so a comparison of sizes would not notice it and
        // the digest has to.
        const qint64 size = QFileInfo(path).size();
        QVERIFY(QFile::remove(path));
        QFile swapped(path);
        QVERIFY(swapped.open(QIODevice::WriteOnly));
        swapped.write(QByteArray(size, 'E'));
        // Closing flushes the bytes to disk before the hand-over reads the file.
        swapped.close();

        test::ConsoleCapture console;
        InstallerHandOver handOver;
        handOver.setQuitWhenStarted(false);
        QSignalSpy failed(&handOver, &InstallerHandOver::failed);
        QSignalSpy started(&handOver, &InstallerHandOver::started);
        QSignalSpy handedOver(&handOver, &InstallerHandOver::handedOver);
        QVERIFY(!handOver.handOver(&controller));
        QCOMPARE(failed.count(), 1);
        const QString reason = QStringLiteral("its SHA-256 digest differs from the signed one");
        // Signal and console line share the reason but not the text before it.
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("The update was deleted and will not be started: ") + reason);
        QVERIFY(console.hasLine(QStringLiteral("Update refused: the downloaded installer cannot be trusted: ") + reason));
        QCOMPARE(started.count(), 0);
        QCOMPARE(handedOver.count(), 0);
        QVERIFY(!QFile::exists(path));
        QCOMPARE(controller.state(), SelfUpdateController::State::Failed);
        m_service.control("DELETE", QStringLiteral("/app-version"));
    }

    // The faults are cleared while the service can still answer; stopping it comes last.
    void cleanupTestCase()
    {
        m_service.control("DELETE", QStringLiteral("/faults"));
        m_service.stop();
    }
};

// The class with Q_OBJECT sits in a .cpp file, so moc's output has to be included below; without
// it the meta-object would be undefined at link time.
QTEST_MAIN(TestHomeIntegration)
#include "test_home_integration.moc"
