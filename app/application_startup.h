#pragma once

#include <QCoro/QCoroTask>

namespace mosswick {

// Starts the user interface: the main window with its content. Completes once it is shown.
QCoro::Task<> startApplication();

} // namespace mosswick
