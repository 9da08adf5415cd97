// What the application does for a plugin, run by the elevation test as an unprivileged user: the
// log initialised in the user's folder, then the archive extracted into a folder the user cannot
// write, which goes through pkexec and the helper. Prints the installed files; exits 0 on success,
// 1 with the error's text on failure.
//   elevation_driver MOSSWICK ZIP TARGET
// Or several archives in one elevated run: prints "installed ZIP" or "failed ZIP: reason" for
// each; exits 0 when all went in, else 1. A digest "-" is none.
//   elevation_driver MOSSWICK --all TARGET ZIP DIGEST [ZIP DIGEST ...]

#include "await_task.h"
#include "core/install/zip_extractor.h"
#include "core/log/log_service.h"
#include "core/install/uac_service.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

using namespace mosswick;

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() >= 6 && arguments.at(2) == QStringLiteral("--all") && arguments.size() % 2 == 0) {
        UacService::setExecutablePath(arguments.at(1));
        QList<HelperInstall> items;
        for (qsizetype i = 4; i + 1 < arguments.size(); i += 2)
            items.append({arguments.at(i), arguments.at(3),
                          arguments.at(i + 1) == QStringLiteral("-") ? QString() : arguments.at(i + 1)});
        try {
            LogService::instance().initialize();
            const QList<ElevatedInstallResult> results = test::await(UacService::installAllWithElevation(items));
            bool all = results.size() == items.size();
            for (qsizetype i = 0; i < results.size(); ++i) {
                all = all && results.at(i).installed;
                if (results.at(i).installed)
                    std::printf("installed %s\n", qPrintable(items.at(i).zipPath));
                else
                    std::printf("failed %s: %s\n", qPrintable(items.at(i).zipPath), qPrintable(results.at(i).failure));
            }
            return all ? 0 : 1;
        } catch (const std::exception &error) {
            std::printf("failed: %s\n", error.what());
            return 1;
        }
    }
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: elevation_driver MOSSWICK ZIP TARGET\n");
        return 2;
    }
    UacService::setExecutablePath(arguments.at(1));
    try {
        LogService::instance().initialize();
        const QStringList files = test::await(ZipExtractor::extract(arguments.at(2), arguments.at(3)));
        for (const QString &file : files)
            std::printf("%s\n", qPrintable(file));
        return 0;
    } catch (const std::exception &error) {
        std::printf("failed: %s\n", error.what());
        return 1;
    }
}
