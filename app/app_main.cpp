#include "app_main.h"

#include "application_startup.h"
#include "core/services/installation/installer_helper.h"
#include "core/services/log_service.h"
#include "core/utils/console.h"

namespace mosswick {

namespace {
const QString tag = QStringLiteral("Main");

QString withoutQueryIfLink(const QString &argument)
{
    // URL schemes are case-insensitive, so "NameApp:" is the same link and keeps no code either.
    if (!argument.startsWith(QLatin1String("nameapp:"), Qt::CaseInsensitive))
        return argument;
    const qsizetype query = argument.indexOf(QLatin1Char('?'));
    return query < 0 ? argument : argument.left(query);
}
} // namespace

bool isInstallerHelperStart(const QStringList &arguments)
{
    return arguments.contains(installerHelperFlag);
}

QString argumentsForLog(const QStringList &arguments)
{
    QStringList shown;
    shown.reserve(arguments.size());
    for (const QString &argument : arguments)
        shown.append(withoutQueryIfLink(argument));
    return QLatin1Char('[') + shown.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QCoro::Task<> appMain(QStringList arguments)
{
    LogService &log = LogService::instance();
    try {
        log.initialize();
    } catch (const std::exception &error) {
        // Without a log folder the program still does its job; entries then reach the console only.
        consoleLine(QStringLiteral("The log file is not available, continuing without it: ") +
                    QString::fromUtf8(error.what()));
    }
    log.info(QStringLiteral("Application starting... args: ") + argumentsForLog(arguments), tag);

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
