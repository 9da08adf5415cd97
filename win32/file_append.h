#pragma once

// Appending to a file that other processes append to as well (the log of the main instance and
// of an elevated helper).

#include <optional>
#include <string>
#include <string_view>

namespace mosswick::win32 {

// Appends the bytes with one WriteFile on a handle opened for appending (FILE_APPEND_DATA, no
// FILE_WRITE_DATA), creating the file when it is missing, under an exclusive lock that every
// writer coming through here takes: no other process appending this way lands inside the entry.
// The path is UTF-8. Nothing on success, else the error's text.
std::optional<std::string> appendWithSingleWrite(const std::string &path, std::string_view bytes);

} // namespace mosswick::win32
