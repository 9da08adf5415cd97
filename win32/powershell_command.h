#pragma once

// How an elevated start is written for PowerShell. Standard C++ only (UTF-8 text), so that the
// same code serves the Windows program and the tests on any platform.

#include <string>
#include <vector>

namespace mosswick::win32 {

// Quotes one argument for a Windows command line, so that CommandLineToArgvW gives it back
// unchanged: wrapped in double quotes, an embedded double quote escaped with a backslash, and every
// run of backslashes before an embedded quote or the closing quote doubled.
std::string windowsCommandLineQuoted(const std::string &argument);

// A PowerShell single-quoted literal: nothing inside is substituted; an apostrophe is doubled.
std::string powerShellSingleQuoted(const std::string &text);

// One argument for Start-Process -ArgumentList: quoted for the command line, then as a literal.
std::string psArg(const std::string &argument);

// The written arguments joined with ", ".
std::string argumentListText(const std::vector<std::string> &arguments);

// ERROR_CANCELLED: what the elevation script exits with when the consent prompt is declined or
// the elevated start fails.
inline constexpr int elevationCancelledExitCode = 1223;

// Windows PowerShell by its absolute path under the system folder (SystemRoot, e.g. C:\Windows):
// a bare "powershell" would be looked up in the application's and the current folder first.
// Empty for an empty SystemRoot.
std::string windowsPowerShellPath(const std::string &systemRoot);

// The script that starts the executable through the consent prompt, waits for it and ends with
// its exit code; ends with elevationCancelledExitCode when the start fails or is declined, and
// never with 0 unless the started process did.
std::string elevationScript(const std::string &executable, const std::vector<std::string> &arguments);

// A program and its arguments (UTF-8), never a shell line.
struct ProgramStart
{
    std::string program;
    std::vector<std::string> arguments;
};

// The whole elevated start of `target` in one: Windows PowerShell by its absolute path under
// systemRoot, running elevationScript with "-Command".
ProgramStart elevatedStart(const ProgramStart &target, const std::string &systemRoot);

} // namespace mosswick::win32
