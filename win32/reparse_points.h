#pragma once

// Symbolic links, junctions and mount points are reparse points. Anyone may plant one in a folder
// they can write, so code running as administrator never writes or logs through one.

#include <optional>
#include <string>

namespace mosswick::win32 {

// Whether the path itself is a reparse point (not followed); nothing when it does not exist.
std::optional<bool> isReparsePoint(const std::wstring &path);

// The first existing piece of the path, from below its root down to the path itself, that is a
// reparse point; nothing when there is none. Pieces past the first missing one are not looked at.
std::optional<std::wstring> firstReparsePoint(const std::wstring &path);

// Removes a reparse point itself (a link or junction to a file or a folder), never what it leads
// to: opened as the reparse point and deleted through that handle. False, removing nothing, when
// the path is no reparse point or cannot be removed.
bool removeReparsePoint(const std::wstring &path);

} // namespace mosswick::win32
