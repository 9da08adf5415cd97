#pragma once

#include <string>

namespace mosswick::win32 {

// The Windows folder (what SystemRoot names, e.g. C:\Windows) as the system reports it, in UTF-8;
// not taken from the environment, which a parent process chooses. Empty when it cannot be told.
std::string windowsFolder();

// The system's own program folders (known folders), never the environment's ProgramFiles,
// ProgramFiles(x86) or ProgramData, which a user can set for the processes they start, elevated
// ones included. UTF-8; empty when the system cannot tell.
std::string programFilesFolder();
std::string programFilesX86Folder();
std::string programDataFolder();
// The processor architecture of the system as PROCESSOR_ARCHITECTURE spells it ("AMD64", "ARM64",
// "x86"), from the system rather than the environment.
std::string nativeArchitecture();

// Whether this process runs with an elevated token (after the consent prompt).
bool isElevated();

// Makes the folder (its parent must exist) with access for Administrators and SYSTEM only (full
// control) and read access for other users, inherited by what is made in it; an existing folder is
// kept as it is. Empty when it exists afterwards, else the reason.
std::string makeAdministratorsFolder(const std::string &path);

} // namespace mosswick::win32
