#pragma once

#include "core/utils/path_style.h"
#include "core/install/removal_scope.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace mosswick {

// Where an uninstall deletes, worked out from the recorded paths alone. Pure functions of the text
// and a path style, so that the Windows rules are checked on any machine.

// Windows: every '/' becomes '\'. POSIX paths are left alone ('\' is an ordinary character there).
QString normaliseInstalledPath(const QString &path, PathStyle style);
QStringList normaliseInstalledPaths(const QStringList &paths, PathStyle style);
// Normalised, with "." pieces dropped and ".." folded: "TallowMereData\Other\..\Mine\f" is Mine's.
QString foldedInstalledPath(const QString &path, PathStyle style);

// The path, normalised and folded, rebuilt on the packs folder's own text when it lies strictly
// inside that folder; nothing when it lies elsewhere, however it climbs, or is not absolute. The
// record is the user's to edit: a pack uninstall deletes nowhere but in the packs folder.
std::optional<QString> insidePacksFolder(const QString &path, const QString &packsFolder, PathStyle style);

// The folder directly below the packs folder that holds the first path (the first path itself when
// it lies directly in the packs folder); nothing when there is no path or the first lies elsewhere.
std::optional<QString> findPackageRootDirectory(const QStringList &paths, const QString &packsFolder, PathStyle style);

// The extension folder directly below the configured extensions folder that holds the path (the
// path itself when it lies directly inside), built from the configured folder's text; nothing when
// the path, lexically normalised, does not lie strictly inside that folder.
std::optional<QString> getCEPContainerPath(const QString &path, const QString &extensionsFolder, PathStyle style);

struct PluginGroups
{
    QStringList cep;       // extension folders, first appearance first, no duplicates
    QStringList mediaCore; // the recorded files under the MediaCore folder, lexically normalised
    QStringList ignored;   // recorded paths outside both folders: never handed to the helper
};

// Only what lies strictly inside the configured folders: the MediaCore folder is shared with other
// vendors' plug-ins, so of it only the recorded files are removed, never the folder.
PluginGroups pluginGroups(const QStringList &installedPaths, PathStyle style, const RemovalScope &scope);

} // namespace mosswick
