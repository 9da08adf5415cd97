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

// The helper runs beside the user's programs with rights over Program Files and holds buffers of
// a megabyte or so at a time: the C library's heap is told to give large blocks back to the system
// as soon as they are freed and to keep one heap for all threads. Before anything is allocated.
void keepHelperHeapSmall();

} // namespace mosswick
