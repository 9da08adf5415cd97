#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>

namespace mosswick {

// The exit code of a helper start whose entry came back without ending the process.
inline constexpr int helperWithoutOutcomeExitCode = 1;

// Runs the application's entry for an installer helper start. The helper ends the process itself
// with its outcome (0 or 1); an entry that comes back or raises never reported one, so the start
// has failed and the caller ends with helperWithoutOutcomeExitCode, never with a silent 0.
int runInstallerHelper(QStringList arguments, const std::function<QCoro::Task<>(QStringList)> &entry);

} // namespace mosswick
