/*
 * Turns a log record into the text that goes into the log file. formatLogEntry builds the entry
 * from a local timestamp, a padded level name, the tag and the message, then adds optional error
 * and stack trace lines. The caller's texts pass through escapedForLog on the way. The functions
 * keep no state between calls.
 */
#include "log_entry.h"

#include <ctime>

namespace mosswick {

QString logLevelText(LogLevel level)
{
    switch (level) {
    case LogLevel::info:
        return QStringLiteral("LogLevel.info");
    case LogLevel::warning:
        return QStringLiteral("LogLevel.warning");
    case LogLevel::error:
        return QStringLiteral("LogLevel.error");
    }
    // Reached only by a value outside the three enumerators, and gives a null string.
    return {};
}

QString logLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::info:
        return QStringLiteral("INFO");
    case LogLevel::warning:
        return QStringLiteral("WARNING");
    case LogLevel::error:
        return QStringLiteral("ERROR");
    }
    return {};
}

QString formatLocalTimestamp(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<microseconds>(time.time_since_epoch());
    // floor rounds down even for times before 1970, so the fraction is never negative: -0.25 s
    // becomes second -1 plus 750000 microseconds.
    const auto wholeSeconds = floor<seconds>(sinceEpoch);
    const auto fraction = (sinceEpoch - wholeSeconds).count();
    const std::time_t seconds = static_cast<std::time_t>(wholeSeconds.count());
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    QString text = QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                                     local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                                     static_cast<int>(fraction / 1000));
    // A fraction of 417250 microseconds gives ".417" above and "250" here; 417000 stops at ".417".
    if (fraction % 1000 != 0)
        text += QString::asprintf("%03d", static_cast<int>(fraction % 1000));
    return text;
}

QString escapedForLog(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code == u'\n')
            escaped += QStringLiteral("\\n");
        else if (code == u'\r')
            escaped += QStringLiteral("\\r");
        else if (code == u'\t')
            escaped += QStringLiteral("\\t");
        else if (code < 0x20 || code == 0x7f || (code >= 0x80 && code < 0xa0) || code == 0x2028 || code == 0x2029)
            escaped += QStringLiteral("\\u%1").arg(uint(code), 4, 16, QLatin1Char('0'));
        else
            escaped += c;
    }
    return escaped;
}

QString formatLogEntry(std::chrono::system_clock::time_point time, LogLevel level, const QString &tag,
                       const QString &message, const std::optional<QString> &error,
                       const std::optional<QString> &stackTrace)
{
    // Padding to five makes "INFO" as wide as "ERROR"; "WARNING" is longer and stays whole.
    QString entry = QLatin1Char('[') + formatLocalTimestamp(time) + QStringLiteral("] [") +
                    logLevelName(level).leftJustified(5, QLatin1Char(' ')) + QStringLiteral("] [") +
                    escapedForLog(tag) + QStringLiteral("] ") + escapedForLog(message);
    // Values come from outside (paths, server texts, errors): none may start a line of its own.
    if (error)
        entry += QStringLiteral("\nError: ") + escapedForLog(*error);
    if (stackTrace)
        entry += QStringLiteral("\nStackTrace: ") + escapedForLog(*stackTrace);
    return entry;
}

} // namespace mosswick
