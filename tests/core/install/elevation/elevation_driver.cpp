// What the application does for a plugin, run by the elevation test as an unprivileged user: the
// log initialised in the user's folder, then the archive extracted into a folder the user cannot
// write, which goes through pkexec and the helper. Prints the installed files; exits 0 on success,
// 1 with the error's text on failure.
//   elevation_driver MOSSWICK ZIP TARGET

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
