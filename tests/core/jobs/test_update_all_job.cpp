#include "await_task.h"
#include "scripted_downloads.h"
#include "zip_fixture.h"

#include "core/errors.h"
#include "core/install/elevation_batch.h"
#include "core/jobs/update_all_job.h"
#include "core/record/installed_record.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using namespace mosswick;
using mosswick::test::ScriptedDownloads;

// Several updates in one go: each job downloads its own archive (two at a time), and the
// installs that need rights share one helper run.
class TestUpdateAllJob : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_archive;

    QString recordFile() const { return m_dir.filePath(QStringLiteral("installed_plugins.json")); }

    // An installed plugin recorded at 1.0 whose catalogue offers 2.0, checked as its card would be.
    std::unique_ptr<InstallJob> installedJob(qint64 id, std::shared_ptr<ScriptedDownloads> downloads)
    {
        test::await(saveInstallInfo(id, QStringLiteral("plugin"), {m_dir.filePath(QStringLiteral("old-%1").arg(id))},
                                    QStringLiteral("1.0"), recordFile()));
        auto job = std::make_unique<InstallJob>();
        test::useTemporaryProfile(*job, QDir(m_dir.path()), std::move(downloads));
        job->setKind(ItemKind::Plugin);
        job->setItemId(id);
        job->setVersion(QStringLiteral("2.0"));
        job->setLinkDownload(QStringLiteral("http://127.0.0.1:9/plugin-%1.zip").arg(id));
        job->setDurations({std::chrono::milliseconds(1), std::chrono::milliseconds(1)});
        test::await(job->installedCheck());
        test::await(job->versionCheck());
        return job;
    }

    std::shared_ptr<ScriptedDownloads> downloads(qint64 id, bool fails = false)
    {
        auto scripted = std::make_shared<ScriptedDownloads>();
        scripted->chunks = 3;
        scripted->chunkMs = 5;
        scripted->archive = m_archive;
        scripted->files = {QStringLiteral("extension-%1/index.js").arg(id)};
        if (fails)
            scripted->failure = QStringLiteral("Download failed: 500");
        return scripted;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_archive = m_dir.filePath(QStringLiteral("archive.zip"));
        QVERIFY(test::writeZip(m_archive, {{QStringLiteral("extension/index.js"), QByteArray("x")}}));
    }

    void init() { QFile::remove(recordFile()); }

    void oneHelperRunForAll_data()
    {
        QTest::addColumn<int>("failedDownload"); // index of a job whose download fails, or -1
        QTest::addColumn<int>("refused");        // index of a job whose archive the helper refuses, or -1
        QTest::newRow("all go in") << -1 << -1;
        QTest::newRow("one download fails") << 1 << -1;
        QTest::newRow("the helper refuses one") << -1 << 2;
    }

    void oneHelperRunForAll()
    {
        QFETCH(int, failedDownload);
        QFETCH(int, refused);
        const QList<qint64> ids{11, 12, 13, 14};
        std::vector<std::unique_ptr<InstallJob>> jobs;
        QList<InstallJob *> pointers;
        for (int i = 0; i < ids.size(); ++i) {
            jobs.push_back(installedJob(ids.at(i), downloads(ids.at(i), i == failedDownload)));
            QVERIFY(jobs.back()->hasUpdate());
            QCOMPARE(jobs.back()->state(), InstallJob::Installed);
            pointers.append(jobs.back().get());
        }

        // Downloads running at once: from the start of an update to its archive being in.
        int downloading = 0;
        int mostDownloading = 0;
        for (const auto &job : jobs) {
            connect(job.get(), &InstallJob::stateChanged, this, [&](InstallJob::State state) {
                if (state == InstallJob::Updating)
                    mostDownloading = std::max(mostDownloading, ++downloading);
            });
            connect(job.get(), &InstallJob::downloaded, this, [&] { --downloading; });
            connect(job.get(), &InstallJob::failure, this, [&] { --downloading; });
        }

        QList<QList<HelperInstall>> runs;
        const QString refusedArchive = m_archive;
        UpdateAllJob updates;
        updates.setBatchFactory([&runs, refused] {
            return ElevationBatch::create([&runs, refused](QList<HelperInstall> items) -> QCoro::Task<QList<ElevatedInstallResult>> {
                runs.append(items);
                QList<ElevatedInstallResult> results;
                for (qsizetype i = 0; i < items.size(); ++i)
                    results.append(ElevatedInstallResult{true, {}});
                // The scripted downloads all hand over the same archive: the refused one is told
                // apart by its place among the askers (the failed download never asks).
                if (refused >= 0)
                    results[refused] = ElevatedInstallResult{false, QStringLiteral("the archive changed after download")};
                co_return results;
            });
        });
        QSignalSpy finished(&updates, &UpdateAllJob::finished);
        QVERIFY(updates.start(pointers));
        QVERIFY(updates.isRunning());
        QVERIFY(!updates.start(pointers)); // one run at a time
        QVERIFY(finished.wait(10000));
        QVERIFY(!updates.isRunning());
        QCOMPARE(updates.remaining(), 0);

        // One prompt for every install that reached the helper.
        QCOMPARE(runs.size(), 1);
        QCOMPARE(updates.helperRuns(), 1);
        QCOMPARE(runs.first().size(), failedDownload >= 0 ? 3 : 4);
        QVERIFY2(mostDownloading <= UpdateAllJob::parallelDownloads, qPrintable(QString::number(mostDownloading)));
        QCOMPARE(updates.failed(), failedDownload >= 0 || refused >= 0 ? 1 : 0);

        for (int i = 0; i < ids.size(); ++i) {
            const bool fails = i == failedDownload || i == refused;
            const std::optional<QString> recorded
                = test::await(InstalledRecord::version(recordFile(), QStringLiteral("plugin"), ids.at(i)));
            QCOMPARE(recorded, std::optional<QString>(fails ? QStringLiteral("1.0") : QStringLiteral("2.0")));
            QCOMPARE(jobs.at(i)->failureText().isEmpty(), !fails);
        }
        if (refused >= 0)
            QCOMPARE(jobs.at(refused)->failureText(), QStringLiteral("the archive changed after download"));
    }

    // Only items with an update that are idle take part; with none, nothing starts.
    void passesOverItemsWithoutUpdate()
    {
        auto current = installedJob(21, downloads(21));
        current->setVersion(QStringLiteral("1.0"));
        test::await(current->versionCheck());
        QVERIFY(!current->hasUpdate());
        UpdateAllJob updates;
        int runs = 0;
        updates.setBatchFactory([&runs] {
            ++runs;
            return ElevationBatch::create();
        });
        QVERIFY(!updates.start({current.get(), nullptr}));
        QCOMPARE(runs, 0);
        QVERIFY(!updates.isRunning());
    }

    // A job that goes away during the run ends its part: the others are not kept waiting for it.
    void aJobThatGoesAwayDoesNotHoldTheOthers()
    {
        auto first = installedJob(31, downloads(31));
        auto second = installedJob(32, downloads(32));
        auto third = installedJob(33, downloads(33));
        int items = 0;
        UpdateAllJob updates;
        updates.setBatchFactory([&items] {
            return ElevationBatch::create([&items](QList<HelperInstall> asked) -> QCoro::Task<QList<ElevatedInstallResult>> {
                items += int(asked.size());
                co_return QList<ElevatedInstallResult>(asked.size(), ElevatedInstallResult{true, {}});
            });
        });
        QSignalSpy finished(&updates, &UpdateAllJob::finished);
        QVERIFY(updates.start({first.get(), second.get(), third.get()}));
        // The third has not started (two at a time) when the first goes.
        first.reset();
        QVERIFY(finished.wait(10000));
        QCOMPARE(items, 2);
        QCOMPARE(test::await(InstalledRecord::version(recordFile(), QStringLiteral("plugin"), 33)),
                 std::optional<QString>(QStringLiteral("2.0")));
    }
};

QTEST_GUILESS_MAIN(TestUpdateAllJob)
#include "test_update_all_job.moc"
