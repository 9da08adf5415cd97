#pragma once

namespace mosswick::win32 {

enum class ConsoleAttachment {
    Parent,  // started from a console: output goes there
    Created, // no parent console, a debugger is present: a new console
    None,    // started from the desktop: no console
};

// Attaches to the parent's console, or creates one when a debugger is present, and points the C
// standard output and error streams at it. The caller re-synchronises anything that caches them.
ConsoleAttachment attachConsole();

} // namespace mosswick::win32
