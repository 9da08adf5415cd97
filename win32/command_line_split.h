#pragma once

// The Windows rules for splitting a command line, as plain C++: no Win32 call, so that the same
// code runs (and is fuzzed) on every platform.

#include <string>
#include <string_view>
#include <vector>

namespace mosswick::win32 {

// The arguments after the program's own name, split as CommandLineToArgvW splits them: blanks
// and tabs separate; quotes group and are dropped; 2n backslashes before a quote give n and the
// quote groups, 2n+1 give n and a literal quote; other backslashes stay; inside quotes a doubled
// quote is a literal one. The program's name ends at its closing quote, or at the first blank.
std::vector<std::wstring> splitCommandLine(std::wstring_view line);

} // namespace mosswick::win32
