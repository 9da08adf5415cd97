#pragma once

#include "log_level.h"

#include <QString>

#include <chrono>
#include <optional>

namespace mosswick {

// "2025-03-04T09:15:02.417" in local time; three more digits when the microseconds are not zero.
QString formatLocalTimestamp(std::chrono::system_clock::time_point time);

// The text with every control character written out ("\n", "\r", "\t", "\u001b", also the
// Unicode line separators), so that nothing in a value can start a line or an entry of its own.
QString escapedForLog(const QString &text);

// One entry as it stands in the log file, without the line break that follows it.
QString formatLogEntry(std::chrono::system_clock::time_point time, LogLevel level, const QString &tag,
                       const QString &message, const std::optional<QString> &error,
                       const std::optional<QString> &stackTrace);

} // namespace mosswick
