#pragma once

#include "core/utils/start_arguments.h"

#include <QString>
#include <QStringList>

namespace mosswick {

// The argument list as the log shows it: "[a, b]". A nameapp link loses its query, so that the
// authorization code and the state of a sign-in return link never reach the log.
QString argumentsForLog(const QStringList &arguments);

// Brings up the process-wide log for a start and writes its first entries. An installer helper
// start logs in helper mode into the helper's own folder (AppConfig::helperLogFolder), never into
// one its command line names. Without a log folder the program still runs: entries then reach the
// console only.
void startLog(const StartArguments &start);

} // namespace mosswick
