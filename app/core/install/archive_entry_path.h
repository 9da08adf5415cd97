#pragma once

#include "core/utils/path_style.h"

#include <QString>

#include <optional>

namespace mosswick {

// Where an archive entry may be written, relative to the output folder, with '/' between the
// pieces; nothing when its name would land outside the folder. Both '/' and '\' separate pieces
// whatever the platform, so "..\..\x" climbs everywhere. Absolute names, drive letters and UNC
// names are refused; with the Windows style also reserved device names, ':' stream names and
// pieces that Windows would silently trim. A name that resolves to the folder itself yields "".
std::optional<QString> resolveEntryPath(const QString &entryName, PathStyle style);

// A directory entry's name ends with a separator.
bool isDirectoryEntryName(const QString &entryName);

} // namespace mosswick
