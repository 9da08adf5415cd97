#pragma once

// UTF-16 (the Win32 API's text) to UTF-8 (everything else) and back.

#include <optional>
#include <string>
#include <string_view>

namespace mosswick::win32 {

// Invalid UTF-16 (an unpaired surrogate) is an error, never replaced: the caller decides.
std::optional<std::string> utf16ToUtf8(std::wstring_view text);

// Invalid UTF-8 is an error as well.
std::optional<std::wstring> utf8ToUtf16(std::string_view text);

// Bytes in the system's ANSI code page (what console programs such as wmic print) as UTF-8.
std::string systemCodePageToUtf8(std::string_view bytes);

// A console program's output as UTF-8: UTF-16LE when it starts with the byte-order mark FF FE
// (wmic writes that when its output is not a console), else the system code page.
std::string programOutputToUtf8(std::string_view bytes);

} // namespace mosswick::win32
