#pragma once

// The nameapp scheme, registered for the current user so that the browser's sign-in return link
// starts (or reaches) this program.

#include <string>

namespace mosswick::win32 {

inline constexpr const char *urlSchemeKey = "Software\\Classes\\nameapp";
inline constexpr const char *urlSchemeCommandKey = "Software\\Classes\\nameapp\\shell\\open\\command";

// "<executable>" "%1"
std::string urlSchemeCommand(const std::string &executablePath);

// Writes the two values under HKEY_CURRENT_USER, replacing what is there.
bool registerUrlScheme(const std::string &executablePath);

// The full path of the running executable (UTF-8); empty when it cannot be told.
std::string runningExecutablePath();

} // namespace mosswick::win32
