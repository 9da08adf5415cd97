/*
 * Drives InstallRemoveController through installs, updates, cancels, uninstalls and undo, and
 * checks four results: its state, the banners, the record file and the files on disk. A test fills
 * the record or the scripted download, builds a control with makeControl, calls start() where the
 * recorded state matters, then presses a handler and lets the event loop run until the result
 * shows. Qt Test calls init before each test and data row. It renews the script, the banners and
 * the record, while the temporary folder lasts for the whole run.
 */
#include "await_task.h"
#include "banner_texts.h"
#include "features/install_control/install_listener.h"
#include "features/install_control/install_remove_controller.h"
#include "shared/notification_center.h"
#include "engine_test_support.h"
#include "event_waits.h"
#include "scripted_downloads.h"
#include "loopback_http_server.h"
#include "zip_fixture.h"

#include "core/install/download_service.h"
#include "core/install/staged_install.h"
#include "core/install/uac_service.h"
#include "core/record/installed_record.h"

#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <memory>

using namespace mosswick;
using mosswick::test::ScriptedDownloads;
using Json = nlohmann::ordered_json;
using State = mosswick::InstallRemoveController::State;
using mosswick::test::bannerTexts;

namespace {


// Reads the newest row, so a banner must already be there: with no rows the index would be built
// from -1. Callers check the banner texts first.
QColor lastBannerColor()
{
    auto *center = NotificationCenter::instance();
    return center->data(center->index(center->rowCount() - 1), NotificationCenter::ColorRole).value<QColor>();
}

// A file that can't be opened gives a null value, on which contains() is false, while malformed
// text makes parse throw. The ordered JSON type keeps keys in file order, which
// failedUninstallIsNotASuccess checks.
Json readRecord(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return Json();
    return Json::parse(in.readAll().toStdString());
}

// QVERIFY returns only from this helper, so after a failed open the calling test is marked failed
// but runs on. Truncate matters when a shorter record replaces a longer one: without it the old
// tail would stay and break the JSON.
void writeRecord(const QString &file, const Json &record)
{
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(QByteArray::fromStdString(record.dump(2)));
}

} // namespace

// One controller per card, in a temporary profile with a scripted download.
class TestInstallControl : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Shared with the controls, so a test can change the script after makeControl, as installFails
    // does when it clears the failure. Its counters start afresh in each test because init
    // replaces the object.
    std::shared_ptr<ScriptedDownloads> m_downloads;

    // Packs and plugins share this one record, with keys such as "pack-5" and "plugin-5" and a
    // "-version" key beside each.
    QString recordFile() const { return m_dir.filePath(QStringLiteral("installed_plugins.json")); }

    // Lets the checks a card started finish: the record queue takes one cycle at a time, so a
    // cycle queued now ends after theirs; then what their ends queued runs.
    void settleChecks()
    {
        // The ".absent" path keeps this extra cycle away from the real record, so settling can't
        // change what a test is about to compare.
        test::await(InstalledRecord::remove(recordFile() + QStringLiteral(".absent"), QStringLiteral("pack"), 0));
        test::runQueued();
    }

    // Leaves start() to the caller: a control that was never started hasn't looked at the record,
    // which suits tests that press a button at once. The default version "1.0.0" is what recorded
    // versions are compared with.
    std::unique_ptr<InstallRemoveController> makeControl(ItemKind::Value kind, qint64 id, const QString &version = QStringLiteral("1.0.0"))
    {
        auto control = std::make_unique<InstallRemoveController>();
        test::useTemporaryProfile(*control, QDir(m_dir.path()), m_downloads);
        control->setKind(kind);
        control->setItemId(id);
        control->setVersion(version);
        // Kind and id go into the link, so each item asks for a different archive.
        // unreachableServer also relies on this link being one that nobody answers.
        control->setLinkDownload(QStringLiteral("http://127.0.0.1:9/%1-%2.zip").arg(ItemKind::recordName(kind)).arg(id));
        return control;
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // Only the record is removed. Files that earlier tests or rows installed stay in the
        // folder, so a test that checks for absent files must use its own names or clean up. A
        // missing record makes remove return false, which is fine here.
        QFile::remove(recordFile());
        m_downloads = std::make_shared<ScriptedDownloads>();
        m_downloads->files = {QStringLiteral("pack-folder/a.txt")};
        // The centre is one instance for the whole process, so banners from the previous test
        // would otherwise be counted in this one.
        NotificationCenter::instance()->clear();
    }

    void creationChecks_data()
    {
        QTest::addColumn<ItemKind::Value>("kind");
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("hasUpdate");
        // What the card shows as the version it would update from.
        QTest::addColumn<QString>("installedVersion");
        // With nothing recorded there is no version equal to "1.0.0", so hasUpdate is true
        // although the item isn't installed. Code that reads hasUpdate has to look at the state as
        // well.
        QTest::newRow("pack not recorded") << ItemKind::Pack << QByteArray() << false << true << QString();
        QTest::newRow("pack recorded, same version")
            << ItemKind::Pack << QByteArray(R"({"pack-5":["x"],"pack-5-version":"1.0.0"})") << true << false << "1.0.0";
        QTest::newRow("pack recorded, other version")
            << ItemKind::Pack << QByteArray(R"({"pack-5":["x"],"pack-5-version":"0.9.0"})") << true << true << "0.9.0";
        // An empty file list still counts as installed: the key decides, not the number of files.
        QTest::newRow("plugin recorded") << ItemKind::Plugin << QByteArray(R"({"plugin-5":[],"plugin-5-version":"1.0.0"})")
                                         << true << false << "1.0.0";
        // A missing version counts as different from the card's "1.0.0", so an update is offered,
        // and the version to update from is empty.
        QTest::newRow("recorded without a version")
            << ItemKind::Pack << QByteArray(R"({"pack-5":["x"]})") << true << true << QString();
        // Valid JSON of the wrong shape gives neither an installed item nor an update, and no
        // banner. Compare the first row, where a missing record does give hasUpdate.
        QTest::newRow("record not an object") << ItemKind::Pack << QByteArray("[1]") << false << false << QString();
    }
    void creationChecks()
    {
        QFETCH(ItemKind::Value, kind);
        QFETCH(QByteArray, record);
        QFETCH(bool, installed);
        QFETCH(bool, hasUpdate);
        QFETCH(QString, installedVersion);
        // The empty row writes nothing, so the control meets a missing file rather than an empty
        // one.
        if (!record.isEmpty()) {
            QFile out(recordFile());
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(record);
        }
        auto control = makeControl(kind, 5);
        const State expected = installed ? State::Installed : State::NotInstalled;
        control->start();
        // The waiting compares pass at once when the expected value is also the starting one, so
        // by themselves they prove nothing for the NotInstalled rows.
        QTRY_COMPARE(control->state(), expected);
        QTRY_COMPARE(control->hasUpdate(), hasUpdate);
        QTRY_COMPARE(control->installedVersion(), installedVersion);
        // Where the answer is the default, let the checks finish before trusting it.
        settleChecks();
        // Repeated now that the checks have ended: a late answer that changed the state or the
        // update flag would show here.
        QCOMPARE(control->state(), expected);
        QCOMPARE(control->hasUpdate(), hasUpdate);
        QVERIFY(bannerTexts().isEmpty());
    }

    // A plugin install killed in the middle of its swap: the card says so and offers to install
    // again (the helper then finishes the undoing); without a leftover the card is as recorded.
    void interruptedPluginInstallIsShown_data()
    {
        QTest::addColumn<bool>("leftover");
        QTest::newRow("leftover staging folder") << true;
        QTest::newRow("no leftover") << false;
    }
    void interruptedPluginInstallIsShown()
    {
        QFETCH(bool, leftover);
        const QString extensions = m_dir.filePath(QStringLiteral("extensions"));
        // The staging path is worked out from the extensions folder and the item's folder names,
        // so the name given here has to match the folder in the recorded path below.
        const QString stage = StagedInstall::stagingFolder(extensions, {QStringLiteral("com.example.p")});
        // Removed before and after the body, because both rows use the same path and a leftover
        // from the first would turn the second into an interrupted install.
        QDir(stage).removeRecursively();
        if (leftover)
            QVERIFY(QDir().mkpath(stage + QStringLiteral("/old/com.example.p")));
        writeRecord(recordFile(), Json{{"plugin-9", {(extensions + "/com.example.p/index.html").toStdString()}},
                                       {"plugin-9-version", "1.0.0"}});
        auto control = makeControl(ItemKind::Plugin, 9);
        control->start();
        if (leftover) {
            // The record still lists plugin-9 at the card's own version, so only the leftover
            // folder can make the face NotInstalled. The leftover outranks the record.
            QTRY_COMPARE(control->failureText(), InstallRemoveController::interruptedInstallText());
            QCOMPARE(control->state(), State::NotInstalled);
        } else {
            QTRY_COMPARE(control->state(), State::Installed);
            QCOMPARE(control->failureText(), QString());
        }
        QDir(stage).removeRecursively();
    }

    void installSucceeds()
    {
        auto control = makeControl(ItemKind::Pack, 7, QStringLiteral("2.1"));
        QSignalSpy complete(control.get(), &InstallRemoveController::installComplete);
        QList<double> seen;
        // Connected before the press so that the first step isn't missed. The captured list must
        // outlive the connection's use: it is declared after the control, and no progress is
        // reported once the test has ended.
        connect(control.get(), &InstallRemoveController::progressReported, this, [&seen](double v) { seen << v; });
        control->handleDownload();
        // No event loop has run yet, so the busy state, the cancel token and the zero progress
        // must all be set inside handleDownload itself.
        QCOMPARE(control->state(), State::Installing);
        QVERIFY(control->hasCancelToken());
        QCOMPARE(control->progress(), 0.0);
        QTRY_COMPARE(control->state(), State::Installed);
        QCOMPARE(control->progress(), 1.0);
        // The script's default is four equal steps, hence 0.25 to 1.0. The starting 0.0 can be
        // read from progress() but isn't reported, unlike the return to 0.0 after a cancel.
        QCOMPARE(seen, (QList<double>{0.25, 0.5, 0.75, 1.0}));
        // The card hears of it only after the pause, and exactly once.
        QCOMPARE(control->durations().completion, std::chrono::milliseconds(300));
        QCOMPARE(complete.count(), 0);
        // Running what is queued doesn't bring the signal, which shows that it waits on time and
        // not merely on the next turn of the event loop.
        test::runQueued();
        QCOMPARE(complete.count(), 0);
        QTRY_COMPARE(complete.count(), 1);
        // Waits out another full pause after the first signal, so a second one started by the same
        // install would be counted.
        test::runPast(control->durations().completion);
        QCOMPARE(complete.count(), 1);

        // Read without waiting, so the record has to be written before the state becomes
        // Installed. Other tests lean on the same order.
        const Json record = readRecord(recordFile());
        QCOMPARE(QString::fromStdString(record["pack-7-version"].get<std::string>()), QStringLiteral("2.1"));
        QCOMPARE(record["pack-7"].size(), 1u);
        QVERIFY(bannerTexts().isEmpty());
    }

    void installFails()
    {
        m_downloads->failure = QStringLiteral("Download failed: 500");
        auto control = makeControl(ItemKind::Plugin, 8);
        control->handleDownload();
        QTRY_VERIFY(control->state() != State::Installing);
        // The state may change before the banner appears, so the banner gets its own wait.
        QTRY_COMPARE(bannerTexts(), QStringList{QStringLiteral("Installation failed: Download failed: 500")});
        QCOMPARE(lastBannerColor(), NotificationCenter::errorBannerColor);
        QCOMPARE(control->state(), State::NotInstalled);
        QCOMPARE(control->progress(), 0.0);
        // Either outcome is accepted: no record file at all, or one without this item.
        QVERIFY(!QFile::exists(recordFile()) || !readRecord(recordFile()).contains("plugin-8"));
        // The banner goes; the card keeps the reason until the next attempt, which clears it.
        QCOMPARE(control->failureText(), QStringLiteral("Download failed: 500"));
        m_downloads->failure.clear();
        control->handleDownload();
        // Checked before the event loop runs: the press itself clears the old reason, not the
        // later success.
        QCOMPARE(control->failureText(), QString());
        QTRY_COMPARE(control->state(), State::Installed);
        QCOMPARE(control->failureText(), QString());
    }

    void unreachableServer()
    {
        // The real download service: nothing listens on the discard port.
        auto control = makeControl(ItemKind::Pack, 31);
        control->setDownloadService(nullptr);
        control->handleDownload();
        QCOMPARE(control->state(), State::Installing);
        // A real connection attempt can be slow to fail, so this wait is longer than the default
        // of five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(control->state() != State::Installing, 10000);
        QTRY_COMPARE(bannerTexts().size(), 1);
        // Only the prefix is fixed. The rest is the network layer's wording, which can differ
        // between systems.
        QVERIFY2(bannerTexts().first().startsWith(QStringLiteral("Installation failed: ")), qPrintable(bannerTexts().first()));
        QCOMPARE(control->state(), State::NotInstalled);
    }

    // Two items whose archives share a top-level folder: the second install stops before
    // anything is written, names the folder and the item that has it, and the first item's files
    // and record stay. An item's own folder is still its own to replace.
    void installTakesNoOtherItemsFolder_data()
    {
        QTest::addColumn<qint64>("installing");
        QTest::addColumn<bool>("titled");
        QTest::addColumn<QString>("banner"); // empty: the install succeeds
        QTest::newRow("another pack's folder")
            << qint64(2) << true << "Installation failed: \"Shared\" already belongs to the installed pack \"Alpha Pack\".";
        QTest::newRow("another pack's folder, not in the catalogue")
            << qint64(2) << false << "Installation failed: \"Shared\" already belongs to the installed pack 1.";
        // This row has to stay last. It leaves Shared/b.txt in the folder that the rows share, and
        // the two refusals check that this file is absent.
        QTest::newRow("its own folder (an update)") << qint64(1) << true << "";
    }
    void installTakesNoOtherItemsFolder()
    {
        QFETCH(qint64, installing);
        QFETCH(bool, titled);
        QFETCH(QString, banner);
        const QString packs = m_dir.filePath(QStringLiteral("TallowMereData"));
        const QString aFile = packs + QStringLiteral("/Shared/a.txt");
        QVERIFY(test::writeFile(aFile, "A's file"));
        // Item 1 owns Shared through its recorded a.txt, and the archive brings Shared/b.txt.
        // Installing item 2 therefore collides with item 1, while installing item 1 meets its own
        // folder.
        writeRecord(recordFile(), Json{{"pack-1", Json::array({aFile.toStdString()})}, {"pack-1-version", "1.0.0"}});
        const Json before = readRecord(recordFile());

        const QString zip = m_dir.filePath(QStringLiteral("b.zip"));
        QVERIFY(test::writeZip(zip, {{QStringLiteral("Shared/b.txt"), "B's file"}}));
        QFile archive(zip);
        QVERIFY(archive.open(QIODevice::ReadOnly));
        test::LoopbackHttpServer server;
        server.setScript(test::LoopbackHttpServer::answer(200, archive.readAll()));

        auto control = makeControl(ItemKind::Pack, installing);
        // A folder of its own lets the test check that no archive is left behind, whether the
        // install succeeds or is refused.
        const QString temporary = m_dir.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(temporary));
        control->setDownloadService(std::make_shared<DownloadService>(temporary));
        control->setLinkDownload(server.url(QStringLiteral("/b.zip")));
        if (titled) {
            // Knows just one title and returns an empty string for the rest. The untitled row sets
            // no lookup, and its banner falls back to the id, "pack 1".
            control->setTitleLookup([](ItemKind::Value kind, qint64 id) {
                return kind == ItemKind::Pack && id == 1 ? QStringLiteral("Alpha Pack") : QString();
            });
        }
        control->handleDownload();
        // Waits out both busy states, since the row that installs item 1 again may count as an
        // update. The long limit allows for a real download over the loopback server.
        QTRY_VERIFY_WITH_TIMEOUT(control->state() != State::Installing && control->state() != State::Updating, 10000);
        QTRY_VERIFY(test::entriesOf(temporary).isEmpty()); // the downloaded archive went either way

        if (banner.isEmpty()) {
            QCOMPARE(control->state(), State::Installed);
            QVERIFY(bannerTexts().isEmpty());
            QCOMPARE(test::contentOf(packs + QStringLiteral("/Shared/b.txt")), QByteArray("B's file"));
            return;
        }
        QTRY_COMPARE(bannerTexts(), QStringList{banner});
        QCOMPARE(control->state(), State::NotInstalled);
        QCOMPARE(test::contentOf(aFile), QByteArray("A's file"));
        QVERIFY(!QFile::exists(packs + QStringLiteral("/Shared/b.txt")));
        // The folder's full listing is compared, so a stray file under another name would show up
        // too.
        QCOMPARE(test::entriesOf(packs + QStringLiteral("/Shared")), QStringList{QStringLiteral("a.txt")});
        QVERIFY(test::entriesOf(packs).filter(QStringLiteral(".mosswick")).isEmpty()); // nothing staged
        QVERIFY(readRecord(recordFile()) == before);
    }

    void cancelDuringDownload()
    {
        // Ten chunks of 60 ms take about 600 ms, and the first already lifts the progress above
        // zero. That leaves ample time to cancel in the middle of the download.
        m_downloads->chunks = 10;
        m_downloads->chunkMs = 60;
        auto control = makeControl(ItemKind::Pack, 9);
        QList<double> seen;
        connect(control.get(), &InstallRemoveController::progressReported, this, [&seen](double v) { seen << v; });
        control->handleDownload();
        QTRY_VERIFY(control->progress() > 0.0);
        control->handleCancel();
        // The face returns at once; the download notices at its next chunk.
        QCOMPARE(control->state(), State::NotInstalled);
        QVERIFY(control->isCancelled());
        QCOMPARE(control->progress(), 0.0);
        QCOMPARE(seen.last(), 0.0);
        // The token is how the running download learns of the cancel, so it must be set by the
        // time handleCancel returns.
        QVERIFY(control->cancelToken()->isCancelled());
        QTRY_COMPARE(bannerTexts(), QStringList{QStringLiteral("Installation was cancelled")});
        QCOMPARE(lastBannerColor(), NotificationCenter::infoBannerColor);
        // isCancelled() ends by itself when the cancel window closes, here after the default 500
        // ms.
        QTRY_VERIFY(!control->isCancelled());
        QTRY_COMPARE(m_downloads->ended, 1);
        // The download has ended by now, so any result it queued is delivered here. The checks
        // below would catch a late one that brought back the installed state or wrote the record.
        test::runQueued();
        QCOMPARE(control->state(), State::NotInstalled);
        QVERIFY(!QFile::exists(recordFile()) || !readRecord(recordFile()).contains("pack-9"));
    }

    // After the last chunk a cancel no longer stops the extraction: its result is dropped while
    // the cancel window lasts and recorded after it.
    void cancelAfterLastChunk_data()
    {
        QTest::addColumn<bool>("extractedWithinWindow");
        QTest::addColumn<bool>("installed");
        QTest::newRow("result within the window is dropped") << true << false;
        QTest::newRow("result after the window is recorded") << false << true;
    }
    void cancelAfterLastChunk()
    {
        QFETCH(bool, extractedWithinWindow);
        QFETCH(bool, installed);
        m_downloads->chunks = 1;
        m_downloads->holdExtraction = true;
        auto control = makeControl(ItemKind::Pack, 10);
        // The result is held until the test lets it go: before the window ends, or after a
        // shortened window has ended.
        if (!extractedWithinWindow)
            control->setDurations({control->durations().completion, std::chrono::milliseconds(100)});
        control->handleDownload();
        // One chunk takes the progress straight to 1.0 while the extraction is still held, which
        // is the moment this test needs.
        QTRY_COMPARE(control->progress(), 1.0);
        control->handleCancel();
        if (extractedWithinWindow) {
            // Makes sure that the window is still open when the result is let go. On a stalled
            // machine the row fails here rather than testing the other case.
            QVERIFY(control->isCancelled());
            m_downloads->releaseHeld();
            QTRY_COMPARE(m_downloads->ended, 1);
            // Waits for the window to close as well, so that a result merely put off until then
            // would be caught below.
            QTRY_VERIFY(!control->isCancelled());
        } else {
            QTRY_VERIFY(!control->isCancelled());
            m_downloads->releaseHeld();
            QTRY_COMPARE(m_downloads->ended, 1);
        }
        // For the dropped result this passes at once, since the cancel has already set
        // NotInstalled. The same check after settleChecks is the one that counts.
        QTRY_COMPARE(control->state(), installed ? State::Installed : State::NotInstalled);
        settleChecks();
        QCOMPARE(control->state(), installed ? State::Installed : State::NotInstalled);
        QCOMPARE(QFile::exists(recordFile()) && readRecord(recordFile()).contains("pack-10"), installed);
    }

    void cancelWindowDefault()
    {
        // Rows that keep the default durations need this window to be long enough for a held
        // result to be released inside it.
        QCOMPARE(InstallRemoveController::Durations().cancelWindow, std::chrono::milliseconds(500));
    }

    void update_data()
    {
        QTest::addColumn<QString>("recordedVersion");
        QTest::addColumn<bool>("downloads");
        QTest::newRow("recorded difference") << "0.9.0" << true;
        QTest::newRow("no difference") << "1.0.0" << false;
    }
    void update()
    {
        QFETCH(QString, recordedVersion);
        QFETCH(bool, downloads);
        Json record = {{"pack-11", Json::array({"old"})}, {"pack-11-version", recordedVersion.toStdString()}};
        writeRecord(recordFile(), record);
        // Keeps the raw bytes, not the parsed value, so even a rewrite with equal content but
        // other spacing would be noticed.
        const QByteArray before = [&] { QFile f(recordFile()); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        auto control = makeControl(ItemKind::Pack, 11);
        control->start();
        QTRY_COMPARE(control->state(), State::Installed);
        // False is also the starting value of hasUpdate, so the "no difference" row needs finished
        // checks before it is read.
        settleChecks();
        QCOMPARE(control->hasUpdate(), downloads);
        control->handleUpdate();
        if (downloads) {
            QCOMPARE(control->state(), State::Updating);
            QTRY_COMPARE(control->state(), State::Installed);
            QTRY_COMPARE(QString::fromStdString(readRecord(recordFile())["pack-11-version"].get<std::string>()),
                         QStringLiteral("1.0.0"));
            QVERIFY(bannerTexts().isEmpty());
        } else {
            // Without a newer version the press answers at once: the banner is there before the
            // event loop runs, and no download is asked for.
            QCOMPARE(bannerTexts(), QStringList{QStringLiteral("No new version available")});
            QCOMPARE(lastBannerColor(), NotificationCenter::infoBannerColor);
            QFile f(recordFile());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), before);
            QCOMPARE(m_downloads->calls, 0);
        }
        // After the update the recorded "0.9.0" has become "1.0.0", equal to the card's version,
        // so the offer must go. In the other row it was never there.
        QTRY_VERIFY(!control->hasUpdate());
        QCOMPARE(control->state(), State::Installed);
    }

    void uninstallWithoutRecordFile()
    {
        auto control = makeControl(ItemKind::Pack, 12);
        QSignalSpy done(control.get(), &InstallRemoveController::uninstallComplete);
        QSignalSpy states(control.get(), &InstallRemoveController::stateChanged);
        control->handleUninstall();
        QTRY_VERIFY(QFile::exists(recordFile()));
        QTRY_COMPARE(states.count(), 2);
        test::runQueued();
        // An uninstall with no record writes an empty object rather than leaving the file missing.
        QVERIFY(readRecord(recordFile()) == Json::object());
        // Nothing was removed, so uninstallComplete stays silent. Only the state changes tell a
        // listener that the work is over.
        QCOMPARE(done.count(), 0);
        // Busy and back: never installed.
        QCOMPARE(states.count(), 2);
        QCOMPARE(states.at(0).at(0).value<State>(), State::Uninstalling);
        QCOMPARE(states.at(1).at(0).value<State>(), State::NotInstalled);
        QVERIFY(bannerTexts().isEmpty());
    }

    void uninstallWithRecord()
    {
        auto control = makeControl(ItemKind::Pack, 13);
        control->handleDownload();
        QTRY_COMPARE(control->state(), State::Installed);
        // Takes the path from the record instead of building it, so the test follows whatever
        // location the install really used.
        const QString file = QString::fromStdString(readRecord(recordFile())["pack-13"][0].get<std::string>());
        QVERIFY(QFile::exists(file));
        // Adds a neighbour to show that other entries survive. The lambda reads the record before
        // writeRecord is entered, so the file isn't yet truncated when it is read.
        writeRecord(recordFile(), [&] { Json r = readRecord(recordFile()); r["pack-99"] = Json::array(); return r; }());
        QSignalSpy done(control.get(), &InstallRemoveController::uninstallComplete);
        control->handleUninstall();
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(control->state(), State::NotInstalled);
        QVERIFY(!QFile::exists(file));
        const Json record = readRecord(recordFile());
        QVERIFY(!record.contains("pack-13"));
        QVERIFY(!record.contains("pack-13-version"));
        QVERIFY(record.contains("pack-99"));
    }

    // Each pack uninstall offers its own "Undo" for the undo window: the banner's action takes
    // back that pack alone, then the banner goes; a banner whose window ended takes nothing back.
    void undoBannerTakesBackItsOwnPack()
    {
        auto *centre = NotificationCenter::instance();
        auto first = makeControl(ItemKind::Pack, 16);
        m_downloads->files = {QStringLiteral("First/a.txt")};
        first->handleDownload();
        QTRY_COMPARE(first->state(), State::Installed);
        auto second = makeControl(ItemKind::Pack, 17);
        auto durations = second->durations();
        // Only the second control gets the short window of 200 ms. The first keeps the default, so
        // its banner must outlast the second's.
        durations.undoWindow = std::chrono::milliseconds(200);
        second->setDurations(durations);
        m_downloads->files = {QStringLiteral("Second/a.txt")};
        second->handleDownload();
        QTRY_COMPARE(second->state(), State::Installed);

        first->handleUninstall();
        // An id of 0 means that no action banner is showing.
        QTRY_VERIFY(centre->latestActionBanner() != 0);
        const int firstBanner = centre->latestActionBanner();
        second->handleUninstall();
        // Both banners read "Pack uninstalled", so the test tells them apart by id and waits for a
        // new one.
        QTRY_VERIFY(centre->latestActionBanner() != firstBanner);
        const int secondBanner = centre->latestActionBanner();
        QCOMPARE(bannerTexts(), (QStringList{QStringLiteral("Pack uninstalled"), QStringLiteral("Pack uninstalled")}));
        QCOMPARE(lastBannerColor(), NotificationCenter::infoBannerColor);
        const QModelIndex last = centre->index(centre->rowCount() - 1);
        QCOMPARE(centre->data(last, NotificationCenter::ActionLabelRole).toString(), QStringLiteral("Undo"));

        // The second one's window ends: its banner goes, and its action is no longer offered.
        QTRY_VERIFY(!second->canUndo());
        QTRY_COMPARE(centre->latestActionBanner(), firstBanner);
        // The second banner has already gone, so its action must change neither control.
        centre->triggerAction(secondBanner);
        test::runQueued();
        QCOMPARE(second->state(), State::NotInstalled);
        QCOMPARE(first->state(), State::NotInstalled);

        centre->triggerAction(firstBanner);
        // Undo brings back both the files and the record entry, which is why both are checked for
        // each pack.
        QTRY_COMPARE(first->state(), State::Installed);
        QVERIFY(QFile::exists(m_dir.filePath(QStringLiteral("TallowMereData/First/a.txt"))));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("TallowMereData/Second/a.txt"))));
        QCOMPARE(second->state(), State::NotInstalled);
        QTRY_COMPARE(centre->latestActionBanner(), 0);
        QVERIFY(readRecord(recordFile()).contains("pack-16"));
        QVERIFY(!readRecord(recordFile()).contains("pack-17"));
        // Gone with the card: nothing answers its banner any more.
        first->handleUninstall();
        QTRY_VERIFY(first->canUndo());
        const int thirdBanner = centre->latestActionBanner();
        // Destroying the control inside its undo window must take the banner with it, or the
        // action would point at a controller that no longer exists.
        first.reset();
        QVERIFY(!centre->contains(thirdBanner));
        centre->clear();
    }

    void uninstallFailureIsReported()
    {
        QFile out(recordFile());
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("not json");
        // Closing writes the buffered text to disk before the control reads the file. Without it
        // the control could meet an empty file.
        out.close();
        auto control = makeControl(ItemKind::Pack, 14);
        control->handleUninstall();
        QTRY_COMPARE(bannerTexts().size(), 1);
        QVERIFY(bannerTexts().first().startsWith(QStringLiteral("Error during uninstallation: ")));
        QCOMPARE(lastBannerColor(), NotificationCenter::errorBannerColor);
    }

    // The elevated helper is a script: it removes the folders named "gone" and declines the rest,
    // counting its runs. A failed uninstall keeps what remains recorded and the installed face.
    void failedUninstallIsNotASuccess_data()
    {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("remaining");
        QTest::addColumn<QString>("reason");
        const QString declined =
            QStringLiteral("Uninstallation cancelled or failed. Please try again with administrator privileges.");
        QTest::newRow("prompt declined") << QStringList{"com.keep"} << QStringList{"com.keep/a.js", "com.keep/b.js"} << declined;
        // The folders are handled one by one: com.gone is deleted and leaves the record, while
        // com.keep is declined and keeps its two files there.
        QTest::newRow("one of two folders removed")
            << QStringList{"com.gone", "com.keep"} << QStringList{"com.keep/a.js", "com.keep/b.js"} << declined;
        // The helper reports success but deletes nothing, so the outcome has to be judged by the
        // files on disk. DIR is replaced by the temporary folder's path in the test body.
        QTest::newRow("helper succeeds but files stay")
            << QStringList{"com.stays"} << QStringList{"com.stays/a.js", "com.stays/b.js"}
            << QStringLiteral("2 of 2 files could not be removed, the first: DIR/Program Files/Common Files/Adobe/CEP/extensions/com.stays/a.js");
    }
    void failedUninstallIsNotASuccess()
    {
        QFETCH(QStringList, folders);
        QFETCH(QStringList, remaining);
        QFETCH(QString, reason);
        // Uninstall hands the helper only paths inside the configured extensions folder.
        qputenv("ProgramFiles", m_dir.filePath(QStringLiteral("Program Files")).toLocal8Bit());
        const QString ext = m_dir.filePath(QStringLiteral("Program Files/Common Files/Adobe/CEP/extensions"));
        // Rows share this folder and reuse com.keep, so each begins with it empty.
        QDir(ext).removeRecursively();
        const QString runs = m_dir.filePath(QStringLiteral("helper-runs"));
        QFile::remove(runs);
        const QString script = m_dir.filePath(QStringLiteral("helper.sh"));
        {
            // The inner block closes the script before it is run. Linux refuses to execute a file
            // that is still open for writing.
            QFile out(script);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Each run adds one line to the count, then sleeps 0.3 s so that the busy state lasts
            // long enough for the presses below. The fifth argument is the folder: com.gone is
            // deleted, com.stays is left but reported as done, and the rest end with an error
            // code.
            out.write(QStringLiteral("#!/bin/sh\necho run >> '%1'\nsleep 0.3\n"
                                     "case \"$5\" in *com.gone) rm -rf \"$5\"; exit 0;; *com.stays) exit 0;; esac\nexit 126\n")
                          .arg(runs).toUtf8());
        }
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        UacService::setExecutablePath(script);
        // The path is static and would reach later tests. The guard restores it even when a failed
        // check returns early.
        const auto restore = qScopeGuard([] { UacService::setExecutablePath(QString()); });

        Json files = Json::array();
        for (const QString &folder : folders) {
            for (const char *name : {"a.js", "b.js"}) {
                const QString path = ext + "/" + folder + "/" + name;
                QDir().mkpath(QFileInfo(path).path());
                QFile out(path);
                QVERIFY(out.open(QIODevice::WriteOnly));
                files.push_back(path.toStdString());
            }
        }
        // The plugin is written first and a pack second, so the last check can tell whether
        // rewriting the record keeps the entry in its place.
        writeRecord(recordFile(), Json{{"plugin-40", files}, {"plugin-40-version", "1.0.0"}, {"pack-1", Json::array()}});
        auto control = makeControl(ItemKind::Plugin, 40);
        control->start();
        QTRY_COMPARE(control->state(), State::Installed);
        QSignalSpy done(control.get(), &InstallRemoveController::uninstallComplete);
        control->handleUninstall();
        // The busy state is set inside the press, so the presses that follow surely meet it.
        QCOMPARE(control->state(), State::Uninstalling);
        // Presses during the prompt start nothing.
        control->handleUninstall();
        control->handleDownload();
        control->handleUpdate();
        QCOMPARE(control->state(), State::Uninstalling);
        QTRY_VERIFY_WITH_TIMEOUT(control->state() != State::Uninstalling, 5000);

        // The banner is compared without a wait, so it must be posted by the time the state leaves
        // Uninstalling.
        QCOMPARE(bannerTexts(), QStringList{QStringLiteral("Error during uninstallation: ") + reason.replace(QStringLiteral("DIR"), m_dir.path())});
        QCOMPARE(lastBannerColor(), NotificationCenter::errorBannerColor);
        QCOMPARE(control->state(), State::Installed);
        QCOMPARE(done.count(), 0);
        QCOMPARE(m_downloads->calls, 0);
        QFile counted(runs);
        QVERIFY(counted.open(QIODevice::ReadOnly));
        // One line per folder, so two folders give a count of 2. A press that had started a second
        // uninstall would raise it.
        QCOMPARE(counted.readAll().count('\n'), folders.size());

        const Json record = readRecord(recordFile());
        Json expected = Json::array();
        for (const QString &file : remaining)
            expected.push_back((ext + "/" + file).toStdString());
        // Comparing the dumped text makes a failure print both lists, and it checks the order of
        // the remaining files as well.
        QCOMPARE(QString::fromStdString(record["plugin-40"].dump()), QString::fromStdString(expected.dump()));
        QVERIFY(record["plugin-40-version"] == Json("1.0.0"));
        QVERIFY(record.contains("pack-1"));
        QCOMPARE(record.begin().key(), std::string("plugin-40"));
    }

    void uninstallShowsItsBusyStateOnEveryPath()
    {
        QFile out(recordFile());
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("not json");
        out.close();
        auto control = makeControl(ItemKind::Pack, 41);
        QSignalSpy busy(control.get(), &InstallRemoveController::stateChanged);
        control->handleUninstall();
        // An unreadable record takes the error path, which must still go to Uninstalling and back.
        // Otherwise a card would show no activity or stay busy.
        QTRY_COMPARE(busy.count(), 2);
        QCOMPARE(control->state(), State::NotInstalled);
    }

    void disposalDuringDownload()
    {
        m_downloads->chunks = 10;
        m_downloads->chunkMs = 40;
        auto control = makeControl(ItemKind::Pack, 15);
        control->handleDownload();
        QTRY_VERIFY(control->progress() > 0.0);
        // Holding a share of the token keeps it alive after the control is gone, so the test can
        // see that destruction cancelled it.
        const std::shared_ptr<CancelToken> token = control->cancelToken();
        control.reset();
        QVERIFY(token->isCancelled());
        QTRY_COMPARE(m_downloads->ended, 1);
        test::runQueued();
        // Gone controls report nothing and record nothing.
        QVERIFY(bannerTexts().isEmpty());
        QVERIFY(!QFile::exists(recordFile()) || !readRecord(recordFile()).contains("pack-15"));
    }

    // An update that is cancelled leaves the installed item as it was, and its face with it.
    void cancelledUpdateKeepsTheInstalledItem()
    {
        writeRecord(recordFile(), Json{{"pack-17", Json::array({"old"})}, {"pack-17-version", "0.9.0"}});
        m_downloads->chunks = 10;
        m_downloads->chunkMs = 60;
        auto control = makeControl(ItemKind::Pack, 17);
        control->start();
        // The recorded state must be known first: "0.9.0" against the card's "1.0.0" gives the
        // update that the press needs, and Installed is the state a cancel has to return to.
        QTRY_COMPARE(control->state(), State::Installed);
        QTRY_VERIFY(control->hasUpdate());
        control->handleUpdate();
        QCOMPARE(control->state(), State::Updating);
        QTRY_VERIFY(control->progress() > 0.0);
        control->handleCancel();
        // The face goes back to Installed, not to NotInstalled as after a cancelled first install.
        QCOMPARE(control->state(), State::Installed);
        QTRY_COMPARE(bannerTexts(), QStringList{QStringLiteral("Installation was cancelled")});
        QTRY_VERIFY(!control->isCancelled());
        QCOMPARE(control->state(), State::Installed);
        QVERIFY(readRecord(recordFile())["pack-17-version"] == Json("0.9.0"));
    }

    // Without a controller the listener reads as an item not installed; it follows the one it is
    // given, completions included, and reads as none again once that controller is gone.
    void listenerFollowsItsController()
    {
        InstallListener listener;
        QCOMPARE(listener.state(), State::NotInstalled);
        QCOMPARE(listener.kind(), ItemKind::None);
        QCOMPARE(listener.progress(), 0.0);
        QVERIFY(!listener.hasUpdate());

        auto control = makeControl(ItemKind::Pack, 18);
        QSignalSpy states(&listener, &InstallListener::stateChanged);
        QSignalSpy completions(&listener, &InstallListener::installComplete);
        // The listener gets a plain pointer and doesn't own the control, so it has to notice by
        // itself when the control is destroyed.
        listener.setController(control.get());
        QCOMPARE(listener.kind(), ItemKind::Pack);
        control->handleDownload();
        QCOMPARE(listener.state(), State::Installing);
        QTRY_COMPARE(listener.state(), State::Installed);
        QCOMPARE(listener.progress(), 1.0);
        QTRY_COMPARE(completions.count(), 1);

        // Counted after the install has finished, so the increase checked below comes from the
        // control's destruction. Without that signal a bound view would keep showing the old
        // state.
        const qsizetype before = states.count();
        control.reset();
        QVERIFY(!listener.controller());
        QCOMPARE(listener.state(), State::NotInstalled);
        QCOMPARE(listener.kind(), ItemKind::None);
        QCOMPARE(listener.progress(), 0.0);
        QVERIFY(states.count() > before);
    }

    void disposalAfterDownloadDropsTheCompletion()
    {
        auto control = makeControl(ItemKind::Pack, 16);
        QSignalSpy complete(control.get(), &InstallRemoveController::installComplete);
        control->handleDownload();
        QTRY_COMPARE(control->state(), State::Installed);
        // Copied first, because durations() belongs to the control that the next line destroys.
        const auto completion = control->durations().completion;
        control.reset();
        // Outlasts the pause in which the completion would have come, so a timer that survived the
        // control would be noticed.
        test::runPast(completion);
        QCOMPARE(complete.count(), 0);
    }

    void severalInstallsKeepEveryEntry()
    {
        std::vector<std::unique_ptr<InstallRemoveController>> controls;
        for (int id = 20; id < 26; ++id) {
            // All six installs start without waiting for one another and write to the same record.
            // If two read it before either wrote, the later write would drop the other's entry,
            // and an id from 20 to 25 would be missing.
            controls.push_back(makeControl(ItemKind::Pack, id));
            controls.back()->handleDownload();
        }
        for (const auto &control : controls)
            QTRY_COMPARE(control->state(), State::Installed);
        const Json record = readRecord(recordFile());
        for (int id = 20; id < 26; ++id)
            QVERIFY2(record.contains("pack-" + std::to_string(id)), qPrintable(QString::number(id)));
    }

    void newValuesAreUsedByLaterSteps()
    {
        auto control = makeControl(ItemKind::Pack, 30);
        // Replaces values that makeControl has already set, so the single link, the digest and the
        // recorded "3.0" show that they are read at the press and not kept from the setup.
        control->setLinkDownload(QStringLiteral("http://127.0.0.1:9/new.zip"));
        control->setVersion(QStringLiteral("3.0"));
        control->setSha256(QString(64, QLatin1Char('a')));
        control->handleDownload();
        QTRY_COMPARE(control->state(), State::Installed);
        QCOMPARE(m_downloads->links, QStringList{QStringLiteral("http://127.0.0.1:9/new.zip")});
        QCOMPARE(m_downloads->digests, QStringList{QString(64, QLatin1Char('a'))});
        QCOMPARE(QString::fromStdString(readRecord(recordFile())["pack-30-version"].get<std::string>()), QStringLiteral("3.0"));
    }
};

// Supplies main() with an application object and event loop, which the waits need. The moc include
// has to follow the class, because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_MAIN(TestInstallControl)
#include "test_install_control.moc"
