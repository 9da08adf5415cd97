#include "app_main.h"

#include "application_startup.h"
#include "config/app_config.h"
#include "core/install/installer_helper.h"
#include "core/log/log_service.h"
#include "core/utils/console.h"


namespace mosswick {

namespace {
const QString tag = QStringLiteral("Main");

QString withoutQueryIfLink(const QString &argument)
{
    // URL schemes are case-insensitive, so "NameApp:" is the same link and keeps no code either.
    if (!isNameappLink(argument))
        return argument;
    const qsizetype query = argument.indexOf(QLatin1Char('?'));
    return query < 0 ? argument : argument.left(query);
}
} // namespace

QString argumentsForLog(const QStringList &arguments)
{
    QStringList shown;
    shown.reserve(arguments.size());
    for (const QString &argument : arguments)
        shown.append(withoutQueryIfLink(argument));
    return QLatin1Char('[') + shown.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QCoro::Task<> appMain(QStringList commandLine)
{
    const StartArguments start = startArguments(commandLine);
    const QStringList &arguments = start.arguments;
    LogService &log = LogService::instance();
    log.setHelperMode(isInstallerHelperStart(arguments));
    // The helper logs into a folder of its own that only administrators can change, never into one
    // its command line names; the starting instance copies its entries into the user's log.
    if (isInstallerHelperStart(arguments))
        log.setLogDirectory(AppConfig::helperLogFolder());
    try {
        log.initialize();
    } catch (const std::exception &error) {
        // Without a log folder the program still does its job; entries then reach the console only.
        consoleLine(QStringLiteral("The log file is not available, continuing without it: ") +
                    QString::fromUtf8(error.what()));
    }
    log.info(QStringLiteral("Application starting... args: ") + argumentsForLog(arguments), tag);
    // Only their number: what came beside a link is not ours to write anywhere.
    if (start.ignored > 0)
        log.info(QStringLiteral("Ignoring %1 other arguments beside the link").arg(start.ignored), tag);

    if (isInstallerHelperStart(arguments)) {
        log.info(QStringLiteral("Running in installer helper mode"), tag);
        try {
            InstallerHelper::handleInstallation(arguments);
            log.info(QStringLiteral("Installation completed successfully"), tag);
        } catch (const std::exception &error) {
            log.error(QStringLiteral("Installation failed"), tag, QString::fromUtf8(error.what()));
        }
        co_return;
    }

    log.info(QStringLiteral("Running in main application mode"), tag);
    co_await startApplication();
}

} // namespace mosswick
