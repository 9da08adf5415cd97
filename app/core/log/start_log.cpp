#include "start_log.h"

#include "config/app_config.h"
#include "core/utils/console.h"
#include "log_service.h"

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

void startLog(const StartArguments &start)
{
    const QStringList &arguments = start.arguments;
    LogService &log = LogService::instance();
    log.setHelperMode(isInstallerHelperStart(arguments));
    if (isInstallerHelperStart(arguments))
        log.setLogDirectory(AppConfig::helperLogFolder());
    try {
        log.initialize();
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("The log file is not available, continuing without it: ") +
                    QString::fromUtf8(error.what()));
    }
    log.info(QStringLiteral("Application starting... args: ") + argumentsForLog(arguments), tag);
    // Only their number: what came beside a link is not ours to write anywhere.
    if (start.ignored > 0)
        log.info(QStringLiteral("Ignoring %1 other arguments beside the link").arg(start.ignored), tag);
}

} // namespace mosswick
