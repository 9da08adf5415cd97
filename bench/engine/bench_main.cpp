// mosswick-bench: the installation engine's services, run exactly as the application runs them,
// for timing against curl and unzip.
//   mosswick-bench download URL DIR [SHA256]  DownloadService up to the temporary file (kept in DIR),
//                                       checking the digest as an install does when given
//   mosswick-bench install URL DIR [SHA256]   a pack's whole install: download, digest check,
//                                       staged extraction into DIR and the swap into place
//   mosswick-bench extract ZIP DIR      in-process ZipExtractor
//   mosswick-bench ui-extract ZIP DIR   the same, reporting the longest gap between 10 ms ticks
//                                       of a timer on the main thread while it runs
//   mosswick-bench update-plugins together|one-by-one PROGRAM RECORD URL...
//                                       updates one installed plugin per URL (recorded afresh at
//                                       version 1, offered at 2) into the configured extensions
//                                       folder through PROGRAM's elevated helper: all at once as
//                                       "Update all" does, or one after another as five presses of
//                                       "Update" would; prints the helper runs (consent prompts).
//                                       A URL may end with #SIZE, the size a catalogue states
#include "config/app_config.h"
#include "core/errors.h"
#include "core/install/download_service.h"
#include "core/install/uac_service.h"
#include "core/install/zip_extractor.h"
#include "core/jobs/update_all_job.h"
#include "core/net/temporary_files.h"
#include "core/record/installed_record.h"

#include <QCoroSignal>
#include <QFile>
#include <QUrl>

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

using namespace mosswick;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: mosswick-bench download|install URL DIR [SHA256] | extract ZIP DIR | ui-extract ZIP DIR"
                         " | update-plugins together|one-by-one PROGRAM RECORD URL...\n");
    return 2;
}

QCoro::Task<int> updatePlugins(QStringList arguments)
{
    const bool together = arguments.at(2) == QLatin1String("together");
    UacService::setExecutablePath(arguments.at(3));
    const QString record = arguments.at(4);
    const QStringList links = arguments.mid(5);
    QFile::remove(record);
    std::vector<std::unique_ptr<InstallJob>> jobs;
    QList<InstallJob *> pointers;
    int helperRuns = 0;
    for (qsizetype i = 0; i < links.size(); ++i) {
        co_await saveInstallInfo(i + 1, QStringLiteral("plugin"), {}, QStringLiteral("1"), record);
        auto job = std::make_unique<InstallJob>();
        job->setKind(ItemKind::Plugin);
        job->setItemId(i + 1);
        job->setVersion(QStringLiteral("2"));
        // "URL#SIZE": the archive's size as a catalogue would state it.
        QUrl link(links.at(i));
        job->setSize(link.fragment().toLongLong());
        link.setFragment(QString());
        job->setLinkDownload(link.toString());
        job->setRecordFile(record);
        job->setBundleFolder(QStringLiteral("/nonexistent"));
        job->setDownloadService(std::make_shared<DownloadService>());
        job->setDurations({std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
        co_await job->installedCheck();
        co_await job->versionCheck();
        if (!together) {
            job->setElevatedInstall([&helperRuns](QString zip, QString target, QString sha256) {
                ++helperRuns;
                return UacService::installWithElevation(std::move(zip), std::move(target), std::move(sha256));
            });
        }
        pointers.append(job.get());
        jobs.push_back(std::move(job));
    }
    QElapsedTimer clock;
    clock.start();
    int failed = 0;
    if (together) {
        UpdateAllJob updates;
        if (!updates.start(pointers))
            throw Error(QStringLiteral("nothing to update"));
        co_await qCoro(&updates, &UpdateAllJob::finished);
        helperRuns = updates.helperRuns();
        failed = updates.failed();
    } else {
        for (InstallJob *job : std::as_const(pointers)) {
            co_await job->update();
            failed += job->failureText().isEmpty() ? 0 : 1;
        }
    }
    for (InstallJob *job : std::as_const(pointers)) {
        if (!job->failureText().isEmpty())
            std::fprintf(stderr, "plugin %lld: %s\n", static_cast<long long>(job->itemId()), qPrintable(job->failureText()));
    }
    std::printf("%lld plugins updated %s in %lld ms: %d helper runs, %d failed\n", static_cast<long long>(links.size()),
                together ? "together" : "one by one", static_cast<long long>(clock.elapsed()), helperRuns, failed);
    co_return failed == 0 ? 0 : 1;
}

QCoro::Task<int> run(QStringList arguments)
{
    const QString command = arguments.at(1);
    try {
        if (command == QLatin1String("update-plugins"))
            co_return co_await updatePlugins(arguments);
        if (command == QLatin1String("download")) {
            DownloadService service(arguments.at(3));
            const QString file = co_await service.download(arguments.at(2), nullptr, {}, arguments.value(4));
            // The file is the caller's now: it must outlive this process.
            TemporaryFiles::release(file);
            std::printf("%s\n", qPrintable(file));
            co_return 0;
        }
        if (command == QLatin1String("install")) {
            DownloadService service(arguments.at(3));
            const QStringList files =
                co_await service.downloadAndExtract(arguments.at(2), arguments.at(3), nullptr, {}, arguments.value(4));
            std::printf("%lld files\n", static_cast<long long>(files.size()));
            co_return 0;
        }
        if (command == QLatin1String("extract")) {
            const QStringList files = co_await ZipExtractor::extract(arguments.at(2), arguments.at(3));
            std::printf("%lld files\n", static_cast<long long>(files.size()));
            co_return 0;
        }
        if (command == QLatin1String("ui-extract")) {
            QElapsedTimer clock;
            qint64 lastTick = 0;
            qint64 longestGap = 0;
            int ticks = 0;
            QTimer timer;
            timer.setTimerType(Qt::PreciseTimer);
            timer.setInterval(10);
            QObject::connect(&timer, &QTimer::timeout, [&] {
                const qint64 now = clock.elapsed();
                longestGap = std::max(longestGap, now - lastTick);
                lastTick = now;
                ++ticks;
            });
            clock.start();
            timer.start();
            const QStringList files = co_await ZipExtractor::extract(arguments.at(2), arguments.at(3));
            timer.stop();
            longestGap = std::max(longestGap, clock.elapsed() - lastTick);
            std::printf("%lld files in %lld ms; %d ticks; longest gap between ticks %lld ms\n",
                        static_cast<long long>(files.size()), static_cast<long long>(clock.elapsed()), ticks,
                        static_cast<long long>(longestGap));
            co_return 0;
        }
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        co_return 1;
    }
    co_return usage();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const bool digestGiven = arguments.size() == 5
        && (arguments.at(1) == QLatin1String("download") || arguments.at(1) == QLatin1String("install"));
    const bool updates = arguments.size() >= 6 && arguments.at(1) == QLatin1String("update-plugins")
                         && (arguments.at(2) == QLatin1String("together") || arguments.at(2) == QLatin1String("one-by-one"));
    if (arguments.size() != 4 && !digestGiven && !updates)
        return usage();
    int code = 0;
    QTimer::singleShot(0, &app, [&] {
        QCoro::connect(run(arguments), &app, [&](int result) {
            code = result;
            app.exit(result);
        });
    });
    app.exec();
    return code;
}
