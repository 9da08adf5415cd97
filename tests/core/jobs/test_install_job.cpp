/*
 * Drives InstallJob through installing, cancelling, uninstalling and undoing, and checks both its
 * signals and what is left on disk: the JSON record, the packs folder and the holding folder.
 * init() empties those places and makes a new scripted download before each test, and makeJob()
 * hands that script to every job, so a test shapes a download by changing m_downloads before it
 * calls download(). Jobs work asynchronously: what must hold at once is compared straight after
 * the call, and outcomes are awaited with the QTRY macros. Data-driven tests beside these check
 * the plain functions for record names, installed folders and size texts. One test mounts a small
 * tmpfs and so needs root rights.
 */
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
#include "core/uninstall/pack_holding.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QDirIterator>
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

// Typed as qint64 so that products are computed in 64 bits: 10240 * MiB is 10737418240, beyond a
// 32-bit int. The products also have the exact type that the qint64 data columns below expect.
constexpr qint64 MiB = 1024 * 1024;

namespace {

// A file that cannot be opened gives a null Json, and contains() on null is false, so a check that
// a key is absent also holds when there is no record file. Malformed JSON throws from parse().
Json readRecord(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return Json();
    return Json::parse(in.readAll().toStdString());
}

// An unreadable file and an empty one both come back as an empty array.
QByteArray readBytes(const QString &file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// Every file below the folder with its content, by relative path.
QMap<QString, QByteArray> contentsBelow(const QString &folder)
{
    // QMap orders by path, so two snapshots compare equal whatever order the directory was walked
    // in. Linked folders are not entered, since FollowSymlinks is not among the flags.
    QMap<QString, QByteArray> found;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        found.insert(QDir(folder).relativeFilePath(path), readBytes(path));
    }
    return found;
}

// Hidden and System make dot files and dangling links count as leftovers too. A folder that does
// not exist gives an empty list, so comparing with an empty list accepts both an emptied folder
// and a removed one.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Takes the state from the first argument of each recorded stateChanged, in the order of emission,
// so that a test can compare the path taken and not just where it ended.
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
    // Shared with every job that makeJob() builds, so changing the script after a job exists
    // affects that job's next download. init() replaces it, which also puts its counters back to
    // their start.
    std::shared_ptr<ScriptedDownloads> m_downloads;

    // Has to name the same file that the temporary profile gives the job, because the tests read
    // here what the job wrote.
    QString recordFile() const { return m_dir.filePath(QStringLiteral("installed_plugins.json")); }
    QString packsFolder() const { return m_dir.filePath(QStringLiteral("TallowMereData")); }
    // Asked of PackHolding instead of being spelled out, so the tests look in the place that the
    // uninstall itself uses.
    QString holdingFolder() const { return PackHolding::folderFor(packsFolder()); }

    // Installs the pack with the given files (relative to the packs folder).
    void installPack(InstallJob &job, const QStringList &files)
    {
        // The list stays in the shared script and applies to later downloads of other jobs as
        // well, until it is set again.
        m_downloads->files = files;
        // download() has moved the state to Installing by the time it returns, so the wait below
        // cannot be met by an earlier install of the same job.
        job.download();
        QTRY_COMPARE(job.state(), State::Installed);
    }

    // The caller owns the job, which ends with the test function. Kind and id together form the
    // record key: ItemKind::Pack with 7 is found under "pack-7", and its version under
    // "pack-7-version".
    std::unique_ptr<InstallJob> makeJob(ItemKind::Value kind, qint64 id, const QString &version = QStringLiteral("1.0.0"))
    {
        auto job = std::make_unique<InstallJob>();
        // Comes first so that the job is already pointed at the temporary folder when its kind, id
        // and version are set.
        test::useTemporaryProfile(*job, QDir(m_dir.path()), m_downloads);
        job->setKind(kind);
        job->setItemId(id);
        job->setVersion(version);
        // For a pack with id 7 the link ends in "pack-7.zip". The archive itself comes from the
        // scripted download.
        job->setLinkDownload(QStringLiteral("http://127.0.0.1:9/%1-%2.zip").arg(ItemKind::recordName(kind)).arg(id));
        return job;
    }

private slots:
    // Qt Test calls this before each test function and again before each data row. m_dir lives as
    // long as the test object, so whatever one test leaves in it would otherwise be seen by the
    // next.
    void init()
    {
        QVERIFY(m_dir.isValid());
        QFile::remove(recordFile());
        QDir(packsFolder()).removeRecursively();
        // A test may have left a plain file or a link at this path. QFile::remove takes either
        // away without touching a link's target; on a real folder it fails without effect, and the
        // next line removes the folder.
        QFile::remove(holdingFolder());
        QDir(holdingFolder()).removeRecursively();
        m_downloads = std::make_shared<ScriptedDownloads>();
        // The default content for tests that do not care which files a pack has.
        m_downloads->files = {QStringLiteral("pack-folder/a.txt")};
    }

    void kindsAsTheRecordSpellsThem_data()
    {
        QTest::addColumn<ItemKind::Value>("kind");
        QTest::addColumn<QString>("name");
        QTest::newRow("plugin") << ItemKind::Plugin << QStringLiteral("plugin");
        QTest::newRow("pack") << ItemKind::Pack << QStringLiteral("pack");
        // None has the empty name, and the round trip below expects the empty name to give None
        // again.
        QTest::newRow("none") << ItemKind::None << QString();
    }
    void kindsAsTheRecordSpellsThem()
    {
        QFETCH(ItemKind::Value, kind);
        QFETCH(QString, name);
        QCOMPARE(ItemKind::recordName(kind), name);
        QCOMPARE(ItemKind::fromRecordName(name), kind);
        // The spelling is matched with its case: "plugin" is a kind, "Plugin" is not.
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
        // Collects the values themselves, in order, where a spy's count would show only how many
        // reports there were.
        connect(job.get(), &InstallJob::progressReported, this, [&seen](double v) { seen << v; });
        job->download();
        // Compared before the event loop runs again, so these three checks show that the state,
        // the flag and the cancel token are set inside download() and not later.
        QCOMPARE(job->state(), State::Installing);
        QVERIFY(job->isDownloading());
        QVERIFY(job->cancelToken());
        QTRY_COMPARE(job->state(), State::Installed);
        // Only the two ends of the path are fixed here; states in between are left open.
        QCOMPARE(statesOf(states).first(), State::Installing);
        QCOMPARE(statesOf(states).last(), State::Installed);
        // Once when the download begins and once when it is over.
        QCOMPARE(downloading.count(), 2);
        QCOMPARE(job->progress(), 1.0);
        // Four equal steps, each reported once, with the last one reaching exactly 1.0.
        QCOMPARE(seen, (QList<double>{0.25, 0.5, 0.75, 1.0}));
        QTRY_COMPARE(complete.count(), 1);
        // Keeps running past the completion time, so that a second installComplete sent late would
        // show up in the count.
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
        // The job starts at 0.0. The first 0.4 is a change and a report, the second only a report,
        // which gives 1 and 2. Then 1.7 becomes 1.0 and -3.0 becomes 0.0, two more changes, which
        // makes 3.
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
        // Counted after cancel(), so a report made by the cancel itself would not disturb the
        // comparison.
        const int before = reported.count();
        job->updateProgress(0.9);
        QCOMPARE(job->progress(), 0.0);
        QCOMPARE(reported.count(), before);
    }

    void failureIsToldAndKept()
    {
        // With a failure text set, the scripted download ends in that error instead of delivering
        // an archive.
        m_downloads->failure = QStringLiteral("Download failed: 500");
        auto job = makeJob(ItemKind::Plugin, 9);
        QSignalSpy banners(job.get(), &InstallJob::failure);
        job->download();
        QTRY_COMPARE(banners.count(), 1);
        // The banner carries the "Installation failed: " prefix, while failureText() keeps the
        // bare reason.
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
        // Stretches the download out, so that cancel() arrives in the middle of it and the second
        // attempt starts while the first is still winding down.
        m_downloads->chunks = 6;
        m_downloads->chunkMs = 40;
        auto job = makeJob(ItemKind::Pack, 10);
        QSignalSpy infos(job.get(), &InstallJob::info);
        job->download();
        // Waits until the first attempt has really begun to deliver; cancelling earlier would not
        // exercise a running download.
        QTRY_VERIFY(job->progress() > 0.0);
        // Holding the pointer keeps the first token alive, so the second attempt's token cannot be
        // allocated at the same address and the comparison below means something.
        const std::shared_ptr<CancelToken> first = job->cancelToken();
        job->cancel();
        QCOMPARE(job->state(), State::NotInstalled);
        QVERIFY(job->isCancelled());
        job->download();
        QVERIFY(job->cancelToken() != first);
        QCOMPARE(job->state(), State::Installing);
        // The new attempt clears the cancelled flag for the job, although the first attempt has
        // not yet ended.
        QVERIFY(!job->isCancelled());
        // A cancelled attempt reports through info, not through failure.
        QTRY_COMPARE(infos.count(), 1);
        QCOMPARE(infos.at(0).at(0).toString(), QStringLiteral("Installation was cancelled"));
        // The stale attempt's end left the running one alone.
        QCOMPARE(job->state(), State::Installing);
        QTRY_COMPARE(job->state(), State::Installed);
        // Both downloads have to end, the cancelled one included.
        QTRY_COMPARE(m_downloads->ended, 2);
        // One file was scripted and one path is recorded, so the cancelled attempt added nothing
        // of its own to the list.
        QCOMPARE(readRecord(recordFile())["pack-10"].size(), 1u);
    }

    void uninstallEndsNotInstalled()
    {
        auto job = makeJob(ItemKind::Pack, 11);
        job->download();
        QTRY_COMPARE(job->state(), State::Installed);
        // The path has to be read before the uninstall, which takes the item's entry out of the
        // record.
        const QString file = QString::fromStdString(readRecord(recordFile())["pack-11"][0].get<std::string>());
        QSignalSpy states(job.get(), &InstallJob::stateChanged);
        QSignalSpy done(job.get(), &InstallJob::uninstallComplete);
        job->uninstall();
        QCOMPARE(job->state(), State::Uninstalling);
        // A second press during the first is ignored.
        job->uninstall();
        QTRY_COMPARE(done.count(), 1);
        // Exactly two changes: a second run started by the second press would have added its own.
        QCOMPARE(statesOf(states), (QList<State>{State::Uninstalling, State::NotInstalled}));
        QVERIFY(!QFile::exists(file));
        QVERIFY(!readRecord(recordFile()).contains("pack-11"));
    }

    // A job given an elevated-install hook hands it every attempt's archive until it is set back
    // to empty; what the hook answers is the install's outcome.
    void elevatedInstallHookDecides_data()
    {
        // Text instead of a bool, because the hook has three ways to end: true, false or an
        // exception.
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
        // The co_return makes the whole body a coroutine, so the exception is kept in the task and
        // reaches the job where it awaits the answer, not at the call itself.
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
            // A plain refusal gives the job's fixed text about administrator privileges; an Error
            // gives its own text.
            QCOMPARE(banners.at(0).at(0).toString(), QStringLiteral("Installation failed: ") + failure);
            QCOMPARE(job->failureText(), failure);
            QCOMPARE(job->state(), State::NotInstalled);
        }
        QCOMPARE(asked, 1);
        // The next attempt asks it again; once it is taken away, no more.
        job->download();
        // Waits for the second download to end instead of for a state, since the state reached
        // depends on the row.
        QTRY_COMPARE(m_downloads->ended, 2);
        QCOMPARE(asked, 2);
        // An empty function takes the hook away. The job then installs by itself, so even the rows
        // whose hook refused end as Installed.
        job->setElevatedInstall({});
        job->download();
        QTRY_COMPARE(job->state(), State::Installed);
        QCOMPARE(asked, 2);
    }

    // "downloaded" comes once per attempt, when the archive is in and before anything is extracted;
    // an attempt whose download fails never sends it.
    void downloadedBeforeTheExtraction()
    {
        // Names a prepared archive, which contains the very path that is watched for below.
        m_downloads->archive = m_dir.filePath(QStringLiteral("downloaded.zip"));
        QVERIFY(test::writeZip(m_downloads->archive, {{"pack-folder/a.txt", "content"}}));
        auto job = makeJob(ItemKind::Pack, 13);
        const QString extracted = m_dir.filePath(QStringLiteral("TallowMereData/pack-folder/a.txt"));
        QList<bool> extractedYet;
        // Sender and receiver share a thread, so the lambda runs inside the emission and sees the
        // disk as it is at that moment.
        connect(job.get(), &InstallJob::downloaded, this,
                [&extractedYet, &job, extracted] {
                    extractedYet << QFile::exists(extracted);
                    QCOMPARE(job->state(), State::Installing);
                });
        job->download();
        QTRY_COMPARE(job->state(), State::Installed);
        // A single false says two things: the signal came once, and the file was not there yet.
        QCOMPARE(extractedYet, QList<bool>{false});

        m_downloads->failure = QStringLiteral("Download failed: 500");
        QSignalSpy banners(job.get(), &InstallJob::failure);
        job->download();
        QTRY_COMPARE(banners.count(), 1);
        // The file exists since the first install, so a signal from the failed attempt would have
        // appended a second value here.
        QCOMPARE(extractedYet.size(), 1);
    }

    // Where "Open folder" goes: the folder the uninstall would remove, by the same rules.
    void installedFolderFromTheRecord_data()
    {
        QTest::addColumn<ItemKind::Value>("kind");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("folder");
        // The files lie at different depths, and the answer is the folder directly below the packs
        // folder, not the deepest one they share or the first file's "luts".
        QTest::newRow("pack: its folder below the packs folder")
            << ItemKind::Pack << false << QStringList{"/d/Packs/Warm/luts/a.cube", "/d/Packs/Warm/b.txt"}
            << QStringLiteral("/d/Packs/Warm");
        // The recorded path has forward slashes and the packs folder has backslashes; they must
        // still match, and the result is written with backslashes.
        QTest::newRow("pack on Windows, forward slashes recorded")
            << ItemKind::Pack << true << QStringList{"C:/Users/a/Packs/Warm/a.cube"}
            << QStringLiteral("C:\\Users\\a\\Packs\\Warm");
        // The path starts with the packs folder as text, but it resolves to /d/etc/passwd, which
        // lies outside, so no folder is given.
        QTest::newRow("pack climbing out of the packs folder")
            << ItemKind::Pack << false << QStringList{"/d/Packs/../etc/passwd"} << QString();
        QTest::newRow("pack without files") << ItemKind::Pack << false << QStringList() << QString();
        // The first file is outside the extensions folder and is passed over; the second one
        // decides.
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
        // The path style is an argument, so the Windows rows run on any system.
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
        // 1048525 / 1024 is 1023.951, which one decimal would write as "1024.0 KB", so it moves up
        // to "1.0 MB". It is the smallest size that does: 1048524 gives 1023.949, still 1023.9.
        QTest::newRow("rounds up into the next unit") << qint64(1048525) << QStringLiteral("1.0 MB");
        QTest::newRow("megabytes") << 120 * MiB << QStringLiteral("120.0 MB");
        // 3328599654 / 1073741824 is just under 3.1 and rounds to it.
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
        // Each copy is held against its own volume: 120 needed against 50 free on T: is short,
        // while the staging volume has plenty.
        QTest::newRow("short on the target")
            << 120 * MiB << 50 * MiB << 10240 * MiB << false
            << QStringLiteral("Not enough space: needs 120.0 MB, 50.0 MB free on T:");
        QTest::newRow("short on the staging volume")
            << 120 * MiB << 10240 * MiB << 3 * MiB << false
            << QStringLiteral("Not enough space: needs 120.0 MB, 3.0 MB free on S:");
        // On one volume the downloaded archive and the installed files both need room: 120 + 120 =
        // 240 against 200, although 200 would hold either copy alone.
        QTest::newRow("one volume, room for one copy only")
            << 120 * MiB << 200 * MiB << 200 * MiB << true
            << QStringLiteral("Not enough space: needs 240.0 MB, 200.0 MB free on T:");
        // 240 needed and 240 free passes, so an exact fit is enough.
        QTest::newRow("one volume, room for both copies")
            << 120 * MiB << 240 * MiB << 240 * MiB << true << QString();
        QTest::newRow("gigabytes short")
            << 3328599654LL << 1288490188LL << 10240 * MiB << false
            << QStringLiteral("Not enough space: needs 3.1 GB, 1.2 GB free on T:");
        // Size 0 stands for unknown. The install goes ahead even though both volumes report
        // nothing free.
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
        // The first field identifies the volume and the second is the name shown to the user.
        // Equal identifiers are what make the job add the two needs together.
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
            // With a known size both folders are asked, the target first, and each of them once.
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
        // Lets queued work run first, so that a download put off to the event loop would be
        // counted.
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
        // The test fails, with the mount command's own error output in the message, where mounting
        // is not permitted.
        QVERIFY2(mount.waitForFinished(30000) && mount.exitStatus() == QProcess::NormalExit &&
                     mount.exitCode() == 0,
                 qPrintable(QStringLiteral(
                                "cannot mount a tmpfs for the test (root and mount rights are needed): ") +
                            QString::fromLocal8Bit(mount.readAllStandardError()) + mount.errorString()));
        // The Qt Test macros leave the function by return, so a guard is needed to unmount after a
        // failed check too. It is declared before the job and therefore runs after the job is
        // destroyed. The folder is removed only once nothing is mounted on it.
        const auto unmount = qScopeGuard([mountPoint] {
            QProcess::execute(QStringLiteral("umount"), {mountPoint});
            QDir(mountPoint).removeRecursively();
        });
        const QStorageInfo volume(mountPoint);
        // Shows that the mount took effect; otherwise the volume found would be the one holding
        // the temporary folder. The canonical path is used because that folder may be reached
        // through a link.
        QCOMPARE(volume.rootPath(), QFileInfo(mountPoint).canonicalFilePath());
        QCOMPARE(volume.bytesAvailable(), MiB);

        auto job = makeJob(ItemKind::Pack, 14);
        // Two levels that do not exist yet, so the search for an existing ancestor has to climb
        // more than one step.
        job->setPacksFolder(mountPoint + QStringLiteral("/TallowMereData/deeper"));
        job->setSize(2 * MiB);
        QSignalSpy banners(job.get(), &InstallJob::failure);
        job->download();
        // The need is 2.0 MB and not 4.0 MB, because the archive is staged on a different volume
        // from the tmpfs.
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

    // A pack uninstall moves the pack aside: the card shows Install at once, and undo brings back
    // the same files and the same record, byte for byte, other items' members around it included.
    void packUninstallIsUndoneExactly()
    {
        // Packs 30 and 32 are installed around pack 31, so its entries sit in the middle of the
        // record. Undo then has to put them back in their place, not just append them, to match
        // byte for byte.
        auto before = makeJob(ItemKind::Pack, 30);
        installPack(*before, {QStringLiteral("Before/a.txt")});
        auto job = makeJob(ItemKind::Pack, 31, QStringLiteral("3.2"));
        job->setTitleLookup([](ItemKind::Value, qint64 id) { return id == 31 ? QStringLiteral("Moss Pack") : QString(); });
        installPack(*job, {QStringLiteral("Moss/a.txt"), QStringLiteral("Moss/deep/b.txt")});
        auto after = makeJob(ItemKind::Pack, 32);
        installPack(*after, {QStringLiteral("After/a.txt")});
        // A file the install did not write goes and comes back with the folder.
        QFile extra(QDir(packsFolder()).filePath(QStringLiteral("Moss/deep/user.txt")));
        QVERIFY(extra.open(QIODevice::WriteOnly));
        extra.write("mine");
        extra.close();
        // The reference for undo, taken after the last install and before the uninstall.
        const QByteArray record = readBytes(recordFile());
        const QMap<QString, QByteArray> files = contentsBelow(QDir(packsFolder()).filePath(QStringLiteral("Moss")));
        // Two installed files and user.txt. The count also keeps the later comparison from passing
        // with two empty snapshots.
        QCOMPARE(files.size(), 3);

        QSignalSpy offered(job.get(), &InstallJob::undoOffered);
        QSignalSpy done(job.get(), &InstallJob::uninstallComplete);
        job->uninstall();
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(job->state(), State::NotInstalled);
        QVERIFY(job->canUndo());
        QCOMPARE(offered.count(), 1);
        QCOMPARE(offered.at(0).at(0).toString(), QStringLiteral("Uninstalled Moss Pack"));
        // The offer carries the length of the window, so whoever shows it can keep it up for as
        // long as undo works.
        QCOMPARE(offered.at(0).at(1).value<std::chrono::milliseconds>(), job->durations().undoWindow);
        QVERIFY(!QFileInfo::exists(QDir(packsFolder()).filePath(QStringLiteral("Moss"))));
        QVERIFY(!readRecord(recordFile()).contains("pack-31"));
        QVERIFY(!readRecord(recordFile()).contains("pack-31-version"));
        // Held beside the packs folder, owner-only.
        QCOMPARE(entriesOf(holdingFolder()).size(), 1);
        // Masks out the owner's bits; none of the group or other bits may be left.
        QCOMPARE(QFileInfo(holdingFolder()).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                                             | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                 QFileDevice::Permissions());

        QSignalSpy undone(job.get(), &InstallJob::uninstallUndone);
        job->undoUninstall();
        QTRY_COMPARE(undone.count(), 1);
        QCOMPARE(job->state(), State::Installed);
        QVERIFY(!job->canUndo());
        // Awaited, as the version may be known a little later than the state.
        QTRY_COMPARE(job->installedVersion(), QStringLiteral("3.2"));
        QCOMPARE(readBytes(recordFile()), record);
        QCOMPARE(contentsBelow(QDir(packsFolder()).filePath(QStringLiteral("Moss"))), files);
        QCOMPARE(entriesOf(holdingFolder()), QStringList());
        // The window that was running no longer deletes anything.
        test::runPast(job->durations().undoWindow / 100);
        QCOMPARE(contentsBelow(QDir(packsFolder()).filePath(QStringLiteral("Moss"))), files);
    }

    // At the end of the window the pack is gone for good and stays out of the record. A link in
    // it is removed as a link: what it points at stays.
    void windowEndRemovesForGood()
    {
        auto job = makeJob(ItemKind::Pack, 33);
        // The trailing underscore is there because "short" is a keyword. Only the undo window is
        // changed, to 50 ms, so that it runs out during the test; the other durations keep the
        // struct's defaults.
        InstallJob::Durations short_;
        short_.undoWindow = std::chrono::milliseconds(50);
        job->setDurations(short_);
        installPack(*job, {QStringLiteral("Gone/a.txt")});
        const QString outside = m_dir.filePath(QStringLiteral("outside.txt"));
        QFile target(outside);
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.write("keep");
        target.close();
        // This link points at the folder that holds the whole test profile. A removal that
        // followed it would delete the record and the other files too, which is why both are
        // checked for below.
        QVERIFY(QFile::link(m_dir.path(), QDir(packsFolder()).filePath(QStringLiteral("Gone/linked-folder"))));
        QVERIFY(QFile::link(outside, QDir(packsFolder()).filePath(QStringLiteral("Gone/linked-file"))));

        QSignalSpy canUndo(job.get(), &InstallJob::canUndoChanged);
        job->uninstall();
        // The first change is undo becoming possible, the second is the window running out.
        QTRY_COMPARE(canUndo.count(), 2);
        QVERIFY(!job->canUndo());
        QTRY_COMPARE(entriesOf(holdingFolder()), QStringList());
        QVERIFY(!QFileInfo::exists(QDir(packsFolder()).filePath(QStringLiteral("Gone"))));
        QVERIFY(!readRecord(recordFile()).contains("pack-33"));
        QCOMPARE(readBytes(outside), QByteArray("keep"));
        // Needed beside the check above, which would also hold if the record file itself were
        // gone.
        QVERIFY(QFileInfo::exists(recordFile()));
        // Too late: undo does nothing.
        QSignalSpy failures(job.get(), &InstallJob::failure);
        job->undoUninstall();
        test::runQueued();
        QCOMPARE(job->state(), State::NotInstalled);
        QCOMPARE(failures.count(), 0);
    }

    // The process is killed during the window: the pack is still held, the record already without
    // it. The next start deletes whatever is held, and never puts anything back.
    void killedDuringWindowIsCompletedAtStart()
    {
        auto job = makeJob(ItemKind::Pack, 34);
        installPack(*job, {QStringLiteral("Killed/a.txt"), QStringLiteral("Killed/b/c.txt")});
        auto other = makeJob(ItemKind::Pack, 35);
        installPack(*other, {QStringLiteral("Stays/a.txt")});
        // What the job's uninstall does, without the job that would delete it on its way out.
        const std::optional<HeldPack> held
            = test::await(PackHolding::hold(recordFile(), QStringLiteral("pack"), 34, packsFolder()));
        QVERIFY(held);
        QVERIFY(QFileInfo::exists(held->heldRoot));
        QVERIFY(!readRecord(recordFile()).contains("pack-34"));

        // The next start.
        QCOMPARE(PackHolding::completeAll(packsFolder()), 1);
        QCOMPARE(entriesOf(holdingFolder()), QStringList());
        QVERIFY(!QFileInfo::exists(QDir(packsFolder()).filePath(QStringLiteral("Killed"))));
        QVERIFY(!readRecord(recordFile()).contains("pack-34"));
        QVERIFY(readRecord(recordFile()).contains("pack-35"));
        QVERIFY(QFileInfo::exists(QDir(packsFolder()).filePath(QStringLiteral("Stays/a.txt"))));
        // A new job knows nothing of the earlier one and has only the record and the disk to judge
        // by.
        auto again = makeJob(ItemKind::Pack, 34);
        test::await(again->installedCheck());
        QCOMPARE(again->state(), State::NotInstalled);
        // Nothing left: a start with nothing held does nothing.
        QCOMPARE(PackHolding::completeAll(packsFolder()), 0);
    }

    // Start-up never deletes through a holding folder that is not one of ours.
    void startUpLeavesALinkedHoldingFolderAlone()
    {
        const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere + QStringLiteral("/keep")));
        // The holding path is itself a link here, so deleting what lies below it would reach the
        // folder "elsewhere".
        QVERIFY(QFile::link(elsewhere, holdingFolder()));
        QCOMPARE(PackHolding::completeAll(packsFolder()), 0);
        QVERIFY(QFileInfo::exists(elsewhere + QStringLiteral("/keep")));
        // Removes the link itself, not the folder it points at.
        QFile::remove(holdingFolder());
    }

    // Undo cannot put the folder back where something else now is: it says so, leaves that alone
    // and completes the removal.
    void undoRefusedWhenThePlaceIsTaken()
    {
        auto job = makeJob(ItemKind::Pack, 36);
        installPack(*job, {QStringLiteral("Taken/a.txt")});
        job->uninstall();
        QTRY_VERIFY(job->canUndo());
        const QString place = QDir(packsFolder()).filePath(QStringLiteral("Taken"));
        // Stands for another install that has put a folder of the same name in place while the
        // pack is held.
        QVERIFY(QDir().mkpath(place));
        QFile newer(place + QStringLiteral("/new.txt"));
        QVERIFY(newer.open(QIODevice::WriteOnly));
        newer.close();

        QSignalSpy failures(job.get(), &InstallJob::failure);
        job->undoUninstall();
        QTRY_COMPARE(failures.count(), 1);
        QCOMPARE(failures.at(0).at(0).toString(),
                 QStringLiteral("Cannot undo the uninstall: its folder has been taken by another install"));
        QCOMPARE(job->state(), State::NotInstalled);
        QVERIFY(!job->canUndo());
        // Only the newer file is there: nothing from the held pack was merged into it.
        QCOMPARE(entriesOf(place), QStringList{QStringLiteral("new.txt")});
        QVERIFY(!readRecord(recordFile()).contains("pack-36"));
        // Awaited because the held copy may still be on its way out when the failure is told.
        QTRY_COMPARE(entriesOf(holdingFolder()), QStringList());
    }

    // Installing the pack again during the window completes the held removal first.
    void installDuringWindowCompletesTheRemoval()
    {
        auto job = makeJob(ItemKind::Pack, 37);
        // The first version has one file more than the second. If the old folder were merged or
        // brought back, old.txt would turn up in the check below.
        installPack(*job, {QStringLiteral("Again/a.txt"), QStringLiteral("Again/old.txt")});
        job->uninstall();
        QTRY_VERIFY(job->canUndo());
        installPack(*job, {QStringLiteral("Again/a.txt")});
        QVERIFY(!job->canUndo());
        // Compared without waiting: the held copy has to be gone by the time the new install is
        // done.
        QCOMPARE(entriesOf(holdingFolder()), QStringList());
        QCOMPARE(entriesOf(QDir(packsFolder()).filePath(QStringLiteral("Again"))), QStringList{QStringLiteral("a.txt")});
        // The offer ended with the new install, so this must not touch the freshly installed pack.
        job->undoUninstall();
        test::runQueued();
        QCOMPARE(job->state(), State::Installed);
    }

    // Where the pack cannot be moved aside, it is removed at once as before, and offers no undo.
    void packThatCannotBeHeldIsRemovedAtOnce_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("holdingTaken");
        // A file directly in the packs folder has no folder of its own that could be moved aside.
        QTest::newRow("loose file in the packs folder") << QStringList{QStringLiteral("loose.txt")} << false;
        QTest::newRow("holding place is a file") << QStringList{QStringLiteral("Blocked/a.txt")} << true;
    }
    void packThatCannotBeHeldIsRemovedAtOnce()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, holdingTaken);
        if (holdingTaken) {
            // Opening for writing creates an empty file where the holding folder would go, and the
            // end of the block closes it. init() takes it away again before the next test.
            QFile blocker(holdingFolder());
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        auto job = makeJob(ItemKind::Pack, 38);
        installPack(*job, files);
        QSignalSpy done(job.get(), &InstallJob::uninstallComplete);
        QSignalSpy offered(job.get(), &InstallJob::undoOffered);
        job->uninstall();
        QTRY_COMPARE(done.count(), 1);
        // The uninstall is reported as complete, but no undo was offered along the way.
        QCOMPARE(offered.count(), 0);
        QVERIFY(!job->canUndo());
        for (const QString &file : files)
            QVERIFY(!QFileInfo::exists(QDir(packsFolder()).filePath(file)));
        QVERIFY(!readRecord(recordFile()).contains("pack-38"));
    }

    // Values from the stored catalogue carry no download link: nothing starts until the server's.
    void awaitingCatalogueStartsNothing()
    {
        auto job = makeJob(ItemKind::Pack, 12);
        // makeJob() has already set a link, so it is this flag alone that stops both calls below.
        job->setAwaitingCatalogue(true);
        job->download();
        job->uninstall();
        QCOMPARE(job->state(), State::NotInstalled);
        test::runQueued();
        QCOMPARE(m_downloads->calls, 0);
    }
};

// Runs with a QCoreApplication: the jobs need an event loop but no display. The moc output is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestInstallJob)
#include "test_install_job.moc"
