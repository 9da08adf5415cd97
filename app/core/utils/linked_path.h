#pragma once

#include <QString>

#include <optional>

namespace mosswick {

// The first existing piece of an absolute path, from below its root down to the path itself, that
// is a symbolic link (POSIX) or a reparse point (Windows: links, junctions, mount points); nothing
// when there is none. Pieces past the first missing one are not looked at. Code with rights uses
// it before it writes where a user may have planted a link.
std::optional<QString> firstLinkedPiece(const QString &path);

} // namespace mosswick
