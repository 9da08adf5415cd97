#pragma once

#include <QString>

#include <filesystem>
#include <optional>

namespace mosswick {

// The first existing piece of an absolute path, from below its root down to the path itself, that
// is a symbolic link (POSIX) or a reparse point (Windows: links, junctions, mount points); nothing
// when there is none. Pieces past the first missing one are not looked at. Code with rights uses
// it before it writes where a user may have planted a link.
std::optional<QString> firstLinkedPiece(const QString &path);

// Whether a path is a link itself (a symbolic link, or on Windows any reparse point), read from
// the directory entry where one is at hand.
bool isLink(const std::filesystem::path &path, const std::filesystem::directory_entry *entry = nullptr);

// Removes the link itself, never what it leads to. Raises FileSystemError when it cannot.
void removeLink(const std::filesystem::path &link);

} // namespace mosswick
