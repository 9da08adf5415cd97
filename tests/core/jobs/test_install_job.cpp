#include "await_task.h"
#include "event_waits.h"
#include "scripted_downloads.h"
#include "zip_fixture.h"

#include "core/errors.h"
#include "core/jobs/install_job.h"
#include "core/jobs/installed_folder.h"
#include "core/platform/private_folder.h"
#include "core/record/installed_record.h"
#include "core/utils/data_size.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <memory>

using namespace mosswick;
using mosswick::test::ScriptedDownloads;
using Json = nlohmann::ordered_json;
using State = mosswick::InstallJob::State;

constexpr qint64 MiB = 1024 * 1024;

namespace {

Json readRecord(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return Json();
    return Json::parse(in.readAll().toStdString());
}

QList<State> statesOf(const QSignalSpy &spy)
{
    QList<State> states;
    for (const QList<QVariant> &arguments : spy)
        states << arguments.at(0).value<State>();
    return states;
}

} // namespace

// The install state machine on its own, without Qt Quick: one job per item, in a temporary
// profile with a scripted download. The card's control in front of it is tested in
// tests/features/test_install_control.cpp.
class TestInstallJob : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::shared_ptr<ScriptedDownloads> m_downloads;

    QString recordFile() const { return m_dir.filePath(QStringLiteral("installed_plugins.json")); }

    std::unique_ptr<InstallJob> makeJob(ItemKind::Value kind, qint64 id, const QString &version = QStringLiteral("1.0.0"))
    {
        auto job = std::make_unique<InstallJob>();
        test::useTemporaryProfile(*job, QDir(m_dir.path()), m_downloads);
        job->setKind(kind);
        job->setItemId(id);
        job->setVersion(version);
        job->setLinkDownload(QStringLiteral("http://127.0.0.1:9/%1-%2.zip").arg(ItemKind::recordName(kind)).arg(id));
        return job;
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        QFile::remove(recordFile());
        m_downloads = std::make_shared<ScriptedDownloads>();
        m_downloads->files = {QStringLiteral("pack-folder/a.txt")};
    }

    void kindsAsTheRecordSpellsThem_data()
    {
        QTest::addColumn<ItemKind::Value>("kind");
        QTest::addColumn<QString>("name");
        QTest::newRow("plugin") << ItemKind::Plugin << QStringLiteral("plugin");
        QTest::newRow("pack") << ItemKind::Pack << QStringLiteral("pack");
        QTest::newRow("none") << ItemKind::None << QString();
    }
    void kindsAsTheRecordSpellsThem()
    {
        QFETCH(ItemKind::Value, kind);
        QFETCH(QString, name);
        QCOMPARE(ItemKind::recordName(kind), name);
        QCOMPARE(ItemKind::fromRecordName(name), kind);
        QCOMPARE(ItemKind::fromRecordName(QStringLiteral("Plugin")), ItemKind::None);
    }

    void installRunsThroughItsStates()
    {
        auto job = makeJob(ItemKind::Pack, 7, QStringLiteral("2.1"));
        QSignalSpy states(job.get(), &InstallJob::stateChanged);
        QSignalSpy downloading(job.get(), &InstallJob::downloadingChanged);
        QSignalSpy complete(job.get(), &InstallJob::installComplete);
        QSignalSpy banners(job.get(), &InstallJob::failure);
        QList<double> seen;
        connect(job.get(), &InstallJob::progressReported, this, [&seen](double v) { seen << v; });
        job->download();
        QCOMPARE(job->state(), State::Installing);
        QVERIFY(job->isDownloading());
        QVERIFY(job->cancelToken());
        QTRY_COMPARE(job->state(), State::Installed);
        QCOMPARE(statesOf(states).first(), State::Installing);
        QCOMPARE(statesOf(states).last(), State::Installed);
        QCOMPARE(downloading.count(), 2);
        QCOMPARE(job->progress(), 1.0);
        QCOMPARE(seen, (QList<double>{0.25, 0.5, 0.75, 1.0}));
        QTRY_COMPARE(complete.count(), 1);
        test::runPast(job->durations().completion);
        QCOMPARE(complete.count(), 1);
        QCOMPARE(banners.count(), 0);
        const Json record = readRecord(recordFile());
        QCOMPARE(QString::fromStdString(record["pack-7-version"].get<std::string>()), QStringLiteral("2.1"));
    }

    // Progress is clamped where it is set, and a value that does not change it is not announced.
    void progressIsBoundedAndAnnouncedOnChange()
    {
        auto job = makeJob(ItemKind::Pack, 8);
        QSignalSpy changed(job.get(), &InstallJob::progressChanged);
        QSignalSpy reported(job.get(), &InstallJob::progressReported);
        job->updateProgress(0.4);
        job->updateProgress(0.4);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(reported.count(), 2);
        job->updateProgress(1.7);
        QCOMPARE(job->progress(), 1.0);
        job->updateProgress(-3.0);
        QCOMPARE(job->progress(), 0.0);
        QCOMPARE(changed.count(), 3);
        // Just after a cancel, late progress of the stopped download is dropped.
        job->cancel();
        const int before = reported.count();
        job->updateProgress(0.9);
        QCOMPARE(job->progress(), 0.0);
        QCOMPARE(reported.count(), before);
    }

    void failureIsToldAndKept()
    {
        m_downloads->failure = QStringLiteral("Download failed: 500");
        auto job = makeJob(ItemKind::Plugin, 9);
        QSignalSpy banners(job.get(), &InstallJob::failure);
        job->download();
        QTRY_COMPARE(banners.count(), 1);
        QCOMPARE(banners.at(0).at(0).toString(), QStringLiteral("Installation failed: Download failed: 500"));
        QCOMPARE(job->state(), State::NotInstalled);
        QCOMPARE(job->failureText(), QStringLiteral("Download failed: 500"));
        QCOMPARE(job->progress(), 0.0);
        // The next attempt clears the reason as it starts.
        m_downloads->failure.clear();
        job->download();
        QCOMPARE(job->failureText(), QString());
        QTRY_COMPARE(job->state(), State::Installed);
    }

    // A cancelled attempt that ends after a newer one has started cannot change the newer one's
    // state: the attempt counter drops its outcome, and only its banner is told.
    void staleAttemptIsDropped()
    {
        m_downloads->chunks = 6;
        m_downloads->chunkMs = 40;
        auto job = makeJob(ItemKind::Pack, 10);
        QSignalSpy infos(job.get(), &InstallJob::info);
        job->download();
        QTRY_VERIFY(job->progress() > 0.0);
        const std::shared_ptr<CancelToken> first = job->cancelToken();
        job->cancel();
        QCOMPARE(job->state(), State::NotInstalled);
        QVERIFY(job->isCancelled());
        job->download();
        QVERIFY(job->cancelToken() != first);
        QCOMPARE(job->state(), State::Installing);
        QVERIFY(!job->isCancelled());
        QTRY_COMPARE(infos.count(), 1);
        QCOMPARE(infos.at(0).at(0).toString(), QStringLiteral("Installation was cancelled"));
        // The stale attempt's end left the running one alone.
        QCOMPARE(job->state(), State::Installing);
        QTRY_COMPARE(job->state(), State::Installed);
        QTRY_COMPARE(m_downloads->ended, 2);
        QCOMPARE(readRecord(recordFile())["pack-10"].size(), 1u);
    }

    void uninstallEndsNotInstalled()
    {
        auto job = makeJob(ItemKind::Pack, 11);
        job->download();
        QTRY_COMPARE(job->state(), State::Installed);
        const QString file = QString::fromStdString(readRecord(recordFile())["pack-11"][0].get<std::string>());
        QSignalSpy states(job.get(), &InstallJob::stateChanged);
        QSignalSpy done(job.get(), &InstallJob::uninstallComplete);
        job->uninstall();
        QCOMPARE(job->state(), State::Uninstalling);
        // A second press during the first is ignored.
        job->uninstall();
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(statesOf(states), (QList<State>{State::Uninstalling, State::NotInstalled}));
        QVERIFY(!QFile::exists(file));
        QVERIFY(!readRecord(recordFile()).contains("pack-11"));
    }

    // A job given an elevated-install hook hands it every attempt's archive until it is set back
    // to empty; what the hook answers is the install's outcome.
    void elevatedInstallHookDecides_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("failure"); // empty: installed
        QTest::newRow("installed") << "true" << "";
        QTest::newRow("declined") << "false"
                                  << "Installation cancelled or failed. Please try again with administrator privileges.";
        QTest::newRow("refused with a reason") << "raise" << "the archive changed after download";
    }
    void elevatedInstallHookDecides()
    {
        QFETCH(QString, answer);
        QFETCH(QString, failure);
        auto job = makeJob(ItemKind::Plugin, 12);
        int asked = 0;
        job->setElevatedInstall([&asked, answer](QString, QString, QString) -> QCoro::Task<bool> {
            ++asked;
            if (answer == "raise")
                throw Error(QStringLiteral("the archive changed after download"));
            co_return answer == "true";
        });
        QSignalSpy banners(job.get(), &InstallJob::failure);
        job->download();
        if (failure.isEmpty()) {
            QTRY_COMPARE(job->state(), State::Installed);
            QCOMPARE(banners.count(), 0);
        } else {
            QTRY_COMPARE(banners.count(), 1);
            QCOMPARE(banners.at(0).at(0).toString(), QStringLiteral("Installation failed: ") + failure);
            QCOMPARE(job->failureText(), failure);
            QCOMPARE(job->state(), State::NotInstalled);
        }
        QCOMPARE(asked, 1);
        // The next attempt asks it again; once it is taken away, no more.
        job->download();
        QTRY_COMPARE(m_downloads->ended, 2);
        QCOMPARE(asked, 2);
        job->setElevatedInstall({});
        job->download();
        QTRY_COMPARE(job->state(), State::Installed);
        QCOMPARE(asked, 2);
    }

    // "downloaded" comes once per attempt, when the archive is in and before anything is extracted;
    // an attempt whose download fails never sends it.
    void downloadedBeforeTheExtraction()
    {
        m_downloads->archive = m_dir.filePath(QStringLiteral("downloaded.zip"));
        QVERIFY(test::writeZip(m_downloads->archive, {{"pack-folder/a.txt", "content"}}));
        auto job = makeJob(ItemKind::Pack, 13);
        const QString extracted = m_dir.filePath(QStringLiteral("TallowMereData/pack-folder/a.txt"));
        QList<bool> extractedYet;
        connect(job.get(), &InstallJob::downloaded, this,
                [&extractedYet, &job, extracted] {
                    extractedYet << QFile::exists(extracted);
                    QCOMPARE(job->state(), State::Installing);
                });
        job->download();
        QTRY_COMPARE(job->state(), State::Installed);
        QCOMPARE(extractedYet, QList<bool>{false});

        m_downloads->failure = QStringLiteral("Download failed: 500");
        QSignalSpy banners(job.get(), &InstallJob::failure);
        job->download();
        QTRY_COMPARE(banners.count(), 1);
        QCOMPARE(extractedYet.size(), 1);
    }

    // Where "Open folder" goes: the folder the uninstall would remove, by the same rules.
    void installedFolderFromTheRecord_data()
    {
        QTest::addColumn<ItemKind::Value>("kind");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("folder");
        QTest::newRow("pack: its folder below the packs folder")
            << ItemKind::Pack << false << QStringList{"/d/Packs/Warm/luts/a.cube", "/d/Packs/Warm/b.txt"}
            << QStringLiteral("/d/Packs/Warm");
        QTest::newRow("pack on Windows, forward slashes recorded")
            << ItemKind::Pack << true << QStringList{"C:/Users/a/Packs/Warm/a.cube"}
            << QStringLiteral("C:\\Users\\a\\Packs\\Warm");
        QTest::newRow("pack climbing out of the packs folder")
            << ItemKind::Pack << false << QStringList{"/d/Packs/../etc/passwd"} << QString();
        QTest::newRow("pack without files") << ItemKind::Pack << false << QStringList() << QString();
        QTest::newRow("plugin: its extension folder, past the shared MediaCore files")
            << ItemKind::Plugin << false
            << QStringList{"/opt/MediaCore/grade.prm", "/opt/extensions/com.grade/index.html"}
            << QStringLiteral("/opt/extensions/com.grade");
        QTest::newRow("plugin with nothing in the extensions folder")
            << ItemKind::Plugin << false << QStringList{"/opt/MediaCore/grade.prm"} << QString();
    }
    void installedFolderFromTheRecord()
    {
        QFETCH(ItemKind::Value, kind);
        QFETCH(bool, windows);
        QFETCH(QStringList, files);
        QFETCH(QString, folder);
        const PathStyle style = windows ? PathStyle::Windows : PathStyle::Posix;
        QCOMPARE(
            installedFolderOf(kind, files,
                              windows ? QStringLiteral("C:\\Users\\a\\Packs") : QStringLiteral("/d/Packs"),
                              QStringLiteral("/opt/extensions"), style),
            folder);
    }

    // Sizes as the failure and the details panel write them.
    void sizesAsPeopleReadThem_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("bytes") << qint64(512) << QStringLiteral("512 B");
        QTest::newRow("just under a kilobyte") << qint64(1023) << QStringLiteral("1023 B");
        QTest::newRow("a kilobyte") << qint64(1024) << QStringLiteral("1.0 KB");
        QTest::newRow("rounds up into the next unit") << qint64(1048525) << QStringLiteral("1.0 MB");
        QTest::newRow("megabytes") << 120 * MiB << QStringLiteral("120.0 MB");
        QTest::newRow("gigabytes") << qint64(3328599654LL) << QStringLiteral("3.1 GB");
        QTest::newRow("negative") << qint64(-1) << QStringLiteral("0 B");
    }
    void sizesAsPeopleReadThem()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(formatDataSize(bytes), text);
    }

    // Before a download starts, the catalogue size is held against the free space of the target's
    // volume and of the private temporary folder the archive is downloaded to first.
    void spaceIsCheckedBeforeTheDownload_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("targetFree");
        QTest::addColumn<qint64>("stagingFree");
        QTest::addColumn<bool>("sameVolume");
        QTest::addColumn<QString>("shortage");
        QTest::newRow("enough on both") << 100 * MiB << 1024 * MiB << 1024 * MiB << false << QString();
        QTest::newRow("short on the target")
            << 120 * MiB << 50 * MiB << 10240 * MiB << false
            << QStringLiteral("Not enough space: needs 120.0 MB, 50.0 MB free on T:");
        QTest::newRow("short on the staging volume")
            << 120 * MiB << 10240 * MiB << 3 * MiB << false
            << QStringLiteral("Not enough space: needs 120.0 MB, 3.0 MB free on S:");
        QTest::newRow("one volume, room for one copy only")
            << 120 * MiB << 200 * MiB << 200 * MiB << true
            << QStringLiteral("Not enough space: needs 240.0 MB, 200.0 MB free on T:");
        QTest::newRow("one volume, room for both copies")
            << 120 * MiB << 240 * MiB << 240 * MiB << true << QString();
        QTest::newRow("gigabytes short")
            << 3328599654LL << 1288490188LL << 10240 * MiB << false
            << QStringLiteral("Not enough space: needs 3.1 GB, 1.2 GB free on T:");
        QTest::newRow("unknown size: no check") << qint64(0) << qint64(0) << qint64(0) << true << QString();
    }
    void spaceIsCheckedBeforeTheDownload()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, targetFree);
        QFETCH(qint64, stagingFree);
        QFETCH(bool, sameVolume);
        QFETCH(QString, shortage);
        auto job = makeJob(ItemKind::Pack, 13);
        job->setSize(size);
        QStringList asked;
        const QString target = m_dir.filePath(QStringLiteral("TallowMereData"));
        job->setFreeSpaceQuery([&](const QString &folder) -> std::optional<VolumeSpace> {
            asked << folder;
            if (folder == target)
                return VolumeSpace{QStringLiteral("t"), QStringLiteral("T:"), targetFree};
            return VolumeSpace{sameVolume ? QStringLiteral("t") : QStringLiteral("s"),
                               sameVolume ? QStringLiteral("T:") : QStringLiteral("S:"), stagingFree};
        });
        QSignalSpy banners(job.get(), &InstallJob::failure);
        QSignalSpy downloading(job.get(), &InstallJob::downloadingChanged);
        job->download();
        if (shortage.isEmpty()) {
            QTRY_COMPARE(job->state(), State::Installed);
            QCOMPARE(banners.count(), 0);
            QCOMPARE(m_downloads->calls, 1);
            if (size > 0)
                QCOMPARE(asked, (QStringList{target, PrivateFolder::temporaryFolderPath()}));
            return;
        }
        // Told at once, as a failed install is, and nothing started: no progress, no download.
        QCOMPARE(banners.count(), 1);
        QCOMPARE(banners.at(0).at(0).toString(), QStringLiteral("Installation failed: ") + shortage);
        QCOMPARE(job->failureText(), shortage);
        QCOMPARE(job->state(), State::NotInstalled);
        QCOMPARE(downloading.count(), 0);
        QVERIFY(!job->cancelToken());
        test::runQueued();
        QCOMPARE(m_downloads->calls, 0);
        // With room again, the next attempt starts and clears the reason.
        job->setSize(0);
        job->download();
        QCOMPARE(job->failureText(), QString());
        QTRY_COMPARE(job->state(), State::Installed);
    }

    // The check against a real filesystem of known size: a 1 MiB tmpfs as the packs folder's
    // volume, whose packs folder does not exist yet (its nearest existing ancestor is asked).
    void spaceIsCheckedOnARealVolume()
    {
        const QString mountPoint = m_dir.filePath(QStringLiteral("small"));
        QVERIFY(QDir().mkpath(mountPoint));
        QProcess mount;
        mount.start(QStringLiteral("mount"),
                    {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                     QStringLiteral("size=1m"), QStringLiteral("tmpfs"), mountPoint});
        QVERIFY2(mount.waitForFinished(30000) && mount.exitStatus() == QProcess::NormalExit &&
                     mount.exitCode() == 0,
                 qPrintable(QStringLiteral(
                                "cannot mount a tmpfs for the test (root and mount rights are needed): ") +
                            QString::fromLocal8Bit(mount.readAllStandardError()) + mount.errorString()));
        const auto unmount = qScopeGuard([mountPoint] {
            QProcess::execute(QStringLiteral("umount"), {mountPoint});
            QDir(mountPoint).removeRecursively();
        });
        const QStorageInfo volume(mountPoint);
        QCOMPARE(volume.rootPath(), QFileInfo(mountPoint).canonicalFilePath());
        QCOMPARE(volume.bytesAvailable(), MiB);

        auto job = makeJob(ItemKind::Pack, 14);
        job->setPacksFolder(mountPoint + QStringLiteral("/TallowMereData/deeper"));
        job->setSize(2 * MiB);
        QSignalSpy banners(job.get(), &InstallJob::failure);
        job->download();
        QCOMPARE(job->failureText(),
                 QStringLiteral("Not enough space: needs 2.0 MB, 1.0 MB free on %1").arg(volume.rootPath()));
        QCOMPARE(banners.count(), 1);
        QCOMPARE(job->state(), State::NotInstalled);
        QCOMPARE(m_downloads->calls, 0);

        // An archive that fits starts as usual.
        job->setSize(512 * 1024);
        job->download();
        QCOMPARE(job->failureText(), QString());
        QTRY_COMPARE(job->state(), State::Installed);
        QCOMPARE(m_downloads->calls, 1);
    }

    // Values from the stored catalogue carry no download link: nothing starts until the server's.
    void awaitingCatalogueStartsNothing()
    {
        auto job = makeJob(ItemKind::Pack, 12);
        job->setAwaitingCatalogue(true);
        job->download();
        job->uninstall();
        QCOMPARE(job->state(), State::NotInstalled);
        test::runQueued();
        QCOMPARE(m_downloads->calls, 0);
    }
};

QTEST_GUILESS_MAIN(TestInstallJob)
#include "test_install_job.moc"
