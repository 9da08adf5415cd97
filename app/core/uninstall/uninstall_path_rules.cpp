#include "uninstall_path_rules.h"

namespace mosswick {

namespace {

const QString packsFolderName = QStringLiteral("TallowMereData");

// A folder name that an uninstall may take as the one to remove whole.
bool isFolderName(const QString &piece)
{
    return !piece.isEmpty() && piece != QLatin1String(".") && piece != QLatin1String("..");
}

} // namespace

QString normaliseInstalledPath(const QString &path, PathStyle style)
{
    if (style == PathStyle::Windows)
        return QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
    return path;
}

QString foldedInstalledPath(const QString &path, PathStyle style)
{
    return lexicallyNormal(normaliseInstalledPath(path, style), style);
}

QStringList normaliseInstalledPaths(const QStringList &paths, PathStyle style)
{
    QStringList result;
    result.reserve(paths.size());
    for (const QString &path : paths)
        result.append(normaliseInstalledPath(path, style));
    return result;
}

std::optional<QString> findPackageRootDirectory(const QStringList &normalisedPaths, PathStyle style)
{
    if (normalisedPaths.isEmpty())
        return std::nullopt;
    const QString &first = normalisedPaths.first();
    const qsizetype found = first.indexOf(packsFolderName);
    if (found < 0)
        return std::nullopt;
    const QStringList pieces = first.mid(found).split(separatorOf(style));
    // An empty or dotted name would make the root TallowMereData itself or one of its parents, and
    // "TallowMereDataOld" is some other folder.
    if (pieces.size() < 2 || pieces.at(0) != packsFolderName || !isFolderName(pieces.at(1)))
        return std::nullopt;
    return first.left(found + packsFolderName.size() + 1 + pieces.at(1).size());
}

QString packsDataFolderOf(const QString &packRoot, PathStyle style)
{
    return packRoot.left(packRoot.lastIndexOf(separatorOf(style)));
}

std::optional<QString> getCEPContainerPath(const QString &path, const QString &extensionsFolder, PathStyle style)
{
    const QString folder = lexicallyNormal(extensionsFolder, style);
    const QString normal = lexicallyNormal(normaliseInstalledPath(path, style), style);
    if (!isAbsolutePath(normal, style) || hasDotSegment(normal, style) || !isStrictlyInside(normal, folder, style))
        return std::nullopt;
    const QString below = normal.mid(folder.size() + (folder.endsWith(separatorOf(style)) ? 0 : 1));
    return joinPath(style, {folder, below.section(separatorOf(style), 0, 0)});
}

PluginGroups pluginGroups(const QStringList &installedPaths, PathStyle style, const RemovalScope &scope)
{
    PluginGroups groups;
    for (const QString &path : installedPaths) {
        const QString normal = lexicallyNormal(normaliseInstalledPath(path, style), style);
        const std::optional<RemovalArea> area = removalArea(normal, scope, style);
        if (area == RemovalArea::Extensions) {
            const QString folder = *getCEPContainerPath(normal, scope.extensionsFolder, style);
            if (!groups.cep.contains(folder))
                groups.cep.append(folder);
        } else if (area == RemovalArea::MediaCore) {
            if (!groups.mediaCore.contains(normal))
                groups.mediaCore.append(normal);
        } else {
            groups.ignored.append(path);
        }
    }
    return groups;
}

} // namespace mosswick
