#include "banner_texts.h"
#include "devservice_process.h"
#include "install_remove_controller.h"
#include "installer_hand_over.h"
#include "notification_center.h"

#include "core/updater/self_update_controller.h"

#include <QFile>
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
    QTemporaryDir m_dir;
    Json m_pack;

    QString recordFile() const { return m_dir.filePath(QStringLiteral("installed_plugins.json")); }

    std::unique_ptr<InstallRemoveController> makePackControl()
    {
        auto control = std::make_unique<InstallRemoveController>();
        control->setRecordFile(recordFile());
        control->setPacksFolder(m_dir.filePath(QStringLiteral("TallowMereData")));
        control->setKind(ItemKind::Pack);
        control->setItemId(m_pack["id"].get<qint64>());
        control->setVersion(QString::fromStdString(m_pack["version"].get<std::string>()));
        control->setLinkDownload(QString::fromStdString(m_pack["linkDownload"].get<std::string>()));
        return control;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_service.start(), "devservice did not start (run npm ci in devservice/)");
        const Json tokens = m_service.control("POST", QStringLiteral("/tokens"), {{"email", "ann@example.com"}});
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(m_service.baseUrl() + QStringLiteral("/plugins-and-packs?type=Premiere%20Pro")));
        request.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(tokens["accessToken"].get<std::string>()));
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
        const Json catalogue = Json::parse(reply->readAll().toStdString());
        // The smallest pack keeps the test quick.
        for (const Json &pack : catalogue["data"]["packs"]) {
            if (m_pack.is_null() || pack["size"].get<qint64>() < m_pack["size"].get<qint64>())
                m_pack = pack;
        }
        QVERIFY(!m_pack.is_null());
    }
    void init()
    {
        m_service.control("DELETE", QStringLiteral("/faults"));
        QFile::remove(recordFile());
        NotificationCenter::instance()->clear();
    }

    void installThenUninstall()
    {
        auto control = makePackControl();
        control->start();
        QTest::qWait(100);
        QCOMPARE(control->state(), InstallRemoveController::NotInstalled);
        control->handleDownload();
        QTRY_COMPARE_WITH_TIMEOUT(control->state(), InstallRemoveController::Installed, 20000);
        const std::string key = "pack-" + std::to_string(control->itemId());
        const Json record = readRecord(recordFile());
        QVERIFY(record.contains(key));
        QVERIFY(!record[key].empty());
        const QString first = QString::fromStdString(record[key][0].get<std::string>());
        QVERIFY(QFile::exists(first));
        QVERIFY(bannerTexts().isEmpty());

        QSignalSpy removed(control.get(), &InstallRemoveController::uninstallComplete);
        control->handleUninstall();
        QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, 10000);
        QCOMPARE(control->state(), InstallRemoveController::NotInstalled);
        QVERIFY(!QFile::exists(first));
        QVERIFY(!readRecord(recordFile()).contains(key));
    }

    void serverErrorFromTheDownload()
    {
        m_service.control("POST", QStringLiteral("/faults"), {{"path", "/downloads/*"}, {"status", 500}});
        auto control = makePackControl();
        control->handleDownload();
        QTRY_COMPARE_WITH_TIMEOUT(bannerTexts(), QStringList{QStringLiteral("Installation failed: Download failed: 500")}, 10000);
        QCOMPARE(control->state(), InstallRemoveController::NotInstalled);
        QCOMPARE(control->progress(), 0.0);
    }

    void cancelDuringAThrottledDownload()
    {
        m_service.control("POST", QStringLiteral("/faults"), {{"path", "/downloads/*"}, {"bytesPerSecond", 2000}});
        auto control = makePackControl();
        control->handleDownload();
        QTRY_VERIFY_WITH_TIMEOUT(control->progress() > 0.0, 10000);
        control->handleCancel();
        QCOMPARE(control->state(), InstallRemoveController::NotInstalled);
        QTRY_COMPARE_WITH_TIMEOUT(bannerTexts(), QStringList{QStringLiteral("Installation was cancelled")}, 10000);
        QCOMPARE(control->state(), InstallRemoveController::NotInstalled);
        QVERIFY(!readRecord(recordFile()).contains("pack-" + std::to_string(control->itemId())));
        // Let the cancel window run out, so that nothing is left waiting when the process ends.
        QTest::qWait(600);
    }

    void updaterRefusesAWrongHash()
    {
        m_service.control("POST", QStringLiteral("/app-version"), {{"version", "0.0.2+1"}, {"releaseNotes", "Faster"}});
        m_service.control("POST", QStringLiteral("/faults"),
                          {{"path", "/updater/Mosswick-Setup-*"}, {"status", 200}, {"body", "tampered installer"},
                           {"contentType", "application/octet-stream"}});
        SelfUpdateController controller(m_service.baseUrl() + QStringLiteral("/updater/app-archive.json"),
                                        QStringLiteral("0.0.1+1"), false);
        QTRY_COMPARE_WITH_TIMEOUT(controller.state(), SelfUpdateController::State::UpdateAvailable, 10000);
        QCOMPARE(controller.newVersion(), QStringLiteral("0.0.2+1"));
        controller.startUpdate();
        QTRY_COMPARE_WITH_TIMEOUT(controller.state(), SelfUpdateController::State::Failed, 10000);
        QVERIFY(!controller.errorText().isEmpty());
        InstallerHandOver handOver;
        QSignalSpy failed(&handOver, &InstallerHandOver::failed);
        QVERIFY(!handOver.handOver(&controller));
        QCOMPARE(failed.count(), 1);
        m_service.control("DELETE", QStringLiteral("/app-version"));
    }

    void updaterAcceptsTheRightHash()
    {
        m_service.control("POST", QStringLiteral("/app-version"), {{"version", "0.0.2+1"}});
        SelfUpdateController controller(m_service.baseUrl() + QStringLiteral("/updater/app-archive.json"),
                                        QStringLiteral("0.0.1+1"), false);
        QTRY_COMPARE_WITH_TIMEOUT(controller.state(), SelfUpdateController::State::UpdateAvailable, 10000);
        controller.startUpdate();
        QTRY_COMPARE_WITH_TIMEOUT(controller.state(), SelfUpdateController::State::ReadyToInstall, 10000);
        QVERIFY(InstallerHandOver::canHandOver(&controller));
        m_service.control("DELETE", QStringLiteral("/app-version"));
    }

    void cleanupTestCase()
    {
        m_service.control("DELETE", QStringLiteral("/faults"));
        m_service.stop();
    }
};

QTEST_MAIN(TestHomeIntegration)
#include "test_home_integration.moc"
