#pragma once

#include <QString>

namespace mosswick {

// Developer diagnostics go to the process's standard output, one line at a time, flushed at once
// so that a helper process killed right after still leaves its lines behind.
void consoleLine(const QString &line);
// The helper's failure lines go to standard error.
void consoleErrorLine(const QString &line);

} // namespace mosswick
