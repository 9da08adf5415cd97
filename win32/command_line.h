#pragma once

// The process command line as the application's entry receives it.

#include <string>
#include <vector>

namespace mosswick::win32 {

// Splits a command line by the Windows rules (splitCommandLine), drops the program and converts
// each argument to UTF-8. An argument that is not valid UTF-16 becomes the empty text; a line
// that cannot be split gives an empty list.
std::vector<std::string> entryArguments(const wchar_t *commandLine);

// The same for the running process (GetCommandLineW).
std::vector<std::string> processEntryArguments();

// An installer helper start: some argument is exactly "--install-helper" and none is a nameapp
// link. The scheme is registered as "exe" "%1", so a link with a '"' in it arrives split into
// several arguments; a start carrying a link is always an application start with that link.
bool isInstallerHelperStart(const std::vector<std::string> &arguments);

} // namespace mosswick::win32
