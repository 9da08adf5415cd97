#pragma once

#include "core/utils/start_arguments.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace mosswick {

// The argument list as the log shows it: "[a, b]". A nameapp link loses its query, so that the
// authorization code and the state of a sign-in return link never reach the log.
QString argumentsForLog(const QStringList &arguments);

// The application module's entry: brings up the log, then (unless a nameapp link makes it an
// application start, startArguments) runs the installer helper (which ends
// the process) or starts the user interface. Needs a QCoreApplication for the helper and a
// QGuiApplication for the user interface.
QCoro::Task<> appMain(QStringList arguments);

} // namespace mosswick
