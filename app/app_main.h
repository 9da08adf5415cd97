#pragma once

#include "core/log/start_log.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace mosswick {

// The application module's entry: brings up the log, then (unless a nameapp link makes it an
// application start, startArguments) runs the installer helper (which ends
// the process) or starts the user interface. Needs a QCoreApplication for the helper and a
// QGuiApplication for the user interface.
QCoro::Task<> appMain(QStringList arguments);

} // namespace mosswick
