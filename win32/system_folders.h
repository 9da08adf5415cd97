#pragma once

#include <string>

namespace mosswick::win32 {

// The Windows folder (what SystemRoot names, e.g. C:\Windows) as the system reports it, in UTF-8;
// not taken from the environment, which a parent process chooses. Empty when it cannot be told.
std::string windowsFolder();

} // namespace mosswick::win32
