#pragma once

#include "config/path_style.h"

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

// The pack folder directly below TallowMereData that holds the first path; nothing when there is
// no such folder name to take.
std::optional<QString> findPackageRootDirectory(const QStringList &normalisedPaths, PathStyle style);

// The TallowMereData folder of a pack root found above.
QString packsDataFolderOf(const QString &packRoot, PathStyle style);

// The extension folder directly below CEP\extensions that holds the path, or the path itself when
// it names no folder below it.
QString getCEPContainerPath(const QString &normalisedPath, PathStyle style);

// Adobe's common MediaCore plug-ins folder, or its POSIX stand-in under ProgramFiles (else /opt).
QString mediaCoreFolder(const QProcessEnvironment &environment, PathStyle style);

struct PluginGroups
{
    QStringList cep;       // extension folders, first appearance first, no duplicates
    QStringList mediaCore; // the MediaCore folder when any path names it
};

PluginGroups pluginGroups(const QStringList &installedPaths, PathStyle style, const QString &mediaCore);

} // namespace mosswick
