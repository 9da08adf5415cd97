#pragma once

#include "log_level.h"

#include <QString>

#include <chrono>
#include <optional>

namespace mosswick {

// "2025-03-04T09:15:02.417" in local time; three more digits when the microseconds are not zero.
QString formatLocalTimestamp(std::chrono::system_clock::time_point time);

// One entry as it stands in the log file, without the line break that follows it.
QString formatLogEntry(std::chrono::system_clock::time_point time, LogLevel level, const QString &tag,
                       const QString &message, const std::optional<QString> &error,
                       const std::optional<QString> &stackTrace);

} // namespace mosswick
