#pragma once

#include <QString>

namespace mosswick {

// Severities in rising order.
enum class LogLevel { info, warning, error };

// "LogLevel.info", "LogLevel.warning", "LogLevel.error".
QString logLevelText(LogLevel level);
// "INFO", "WARNING", "ERROR": what an entry shows.
QString logLevelName(LogLevel level);

} // namespace mosswick
