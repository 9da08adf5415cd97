// mosswick-bench: the installation engine's services, run exactly as the application runs them,
// for timing against curl and unzip.
//   mosswick-bench download URL DIR [SHA256]  DownloadService up to the temporary file (kept in DIR),
//                                       checking the digest as an install does when given
//   mosswick-bench install URL DIR [SHA256]   a pack's whole install: download, digest check,
//                                       staged extraction into DIR and the swap into place
//   mosswick-bench extract ZIP DIR      in-process ZipExtractor
//   mosswick-bench ui-extract ZIP DIR   the same, reporting the longest gap between 10 ms ticks
//                                       of a timer on the main thread while it runs
#include "core/install/download_service.h"
#include "core/net/temporary_files.h"
#include "core/install/zip_extractor.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <exception>

using namespace mosswick;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: mosswick-bench download|install URL DIR [SHA256] | extract ZIP DIR | ui-extract ZIP DIR\n");
    return 2;
}

QCoro::Task<int> run(QStringList arguments)
{
    const QString command = arguments.at(1);
    try {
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
    if (arguments.size() != 4 && !digestGiven)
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
