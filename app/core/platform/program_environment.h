#pragma once

#include <QProcessEnvironment>

namespace mosswick {

// The variables that name the program folders and the processor architecture (ProgramFiles,
// ProgramFiles(x86), PROCESSOR_ARCHITECTURE), as code running with rights may trust them. On
// Windows they come from the system's known folders, never from the process environment, which
// the user who started an elevated process can set; elsewhere the process environment (pkexec
// hands its helper a clean one).
QProcessEnvironment trustedProgramEnvironment();

// Windows: the ProgramData folder as the system names it; elsewhere empty.
QString trustedProgramDataFolder();

// Whether this process runs with rights: as root (POSIX) or with an elevated token (Windows).
bool isElevatedProcess();

} // namespace mosswick
