/*
 * Takes a process from its raw command line to one of two ends: the installer helper or the user
 * interface. The log starts first, so both branches run with it up.
 */
#include "app_main.h"

#include "application_startup.h"
#include "core/install/installer_helper.h"
#include "core/log/log_service.h"
#include "core/log/start_log.h"

namespace mosswick {

namespace {
const QString tag = QStringLiteral("Main");
} // namespace

QCoro::Task<> appMain(QStringList commandLine)
{
    const StartArguments start = startArguments(commandLine);
    startLog(start);
    // The test and the helper use start.arguments, not the raw command line, so whatever
    // startArguments decided holds for both.
    if (isInstallerHelperStart(start.arguments)) {
        InstallerHelper::run(start.arguments);
        co_return;
    }

    LogService::instance().info(QStringLiteral("Running in main application mode"), tag);
    co_await startApplication();
}

} // namespace mosswick
