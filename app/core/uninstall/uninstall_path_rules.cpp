/*
 * Decides from recorded text where an uninstall may delete. A path is folded first, then tested
 * against the configured folder, and what passes is rebuilt from that folder's own spelling plus
 * the part below it. Pack paths and extension containers share this pattern through belowFolder,
 * whose cut by length counts on the containment test coming first.
 */
#include "uninstall_path_rules.h"

namespace mosswick {

namespace {

// What follows the folder in a path that lies strictly inside it (both lexically normal).
QString belowFolder(const QString &path, const QString &folder, PathStyle style)
{
    // Cuts by length: below "C:\Packs" (8 characters) the text starts at 9, past the separator; a
    // root such as "C:\" already ends in one, so nothing is added to its 3.
    return path.mid(folder.size() + (folder.endsWith(separatorOf(style)) ? 0 : 1));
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

std::optional<QString> insidePacksFolder(const QString &path, const QString &packsFolder, PathStyle style)
{
    const QString folder = lexicallyNormal(packsFolder, style);
    const QString normal = foldedInstalledPath(path, style);
    // Folding comes before this test, so "Packs\..\Other\f" is judged as "Other\f"; a path that
    // still has dot pieces afterwards is turned down.
    if (!isAbsolutePath(normal, style) || hasDotSegment(normal, style) || !isStrictlyInside(normal, folder, style))
        return std::nullopt;
    return joinPath(style, {folder, belowFolder(normal, folder, style)});
}

std::optional<QString> findPackageRootDirectory(const QStringList &paths, const QString &packsFolder, PathStyle style)
{
    if (paths.isEmpty())
        return std::nullopt;
    const std::optional<QString> first = insidePacksFolder(paths.first(), packsFolder, style);
    if (!first)
        return std::nullopt;
    const QString folder = lexicallyNormal(packsFolder, style);
    // The first path alone decides: "Mine\a\f" below the folder gives "Mine", and a file directly
    // in it gives itself.
    return joinPath(style, {folder, belowFolder(*first, folder, style).section(separatorOf(style), 0, 0)});
}

std::optional<QString> getCEPContainerPath(const QString &path, const QString &extensionsFolder, PathStyle style)
{
    const QString folder = lexicallyNormal(extensionsFolder, style);
    const QString normal = lexicallyNormal(normaliseInstalledPath(path, style), style);
    if (!isAbsolutePath(normal, style) || hasDotSegment(normal, style) || !isStrictlyInside(normal, folder, style))
        return std::nullopt;
    return joinPath(style, {folder, belowFolder(normal, folder, style).section(separatorOf(style), 0, 0)});
}

PluginGroups pluginGroups(const QStringList &installedPaths, PathStyle style, const RemovalScope &scope)
{
    PluginGroups groups;
    for (const QString &path : installedPaths) {
        const QString normal = lexicallyNormal(normaliseInstalledPath(path, style), style);
        const std::optional<RemovalArea> area = removalArea(normal, scope, style);
        if (area == RemovalArea::Extensions) {
            // The dereference holds only while removalArea answers Extensions for no path that
            // getCEPContainerPath turns down.
            const QString folder = *getCEPContainerPath(normal, scope.extensionsFolder, style);
            if (!groups.cep.contains(folder))
                groups.cep.append(folder);
        } else if (area == RemovalArea::MediaCore) {
            if (!groups.mediaCore.contains(normal))
                groups.mediaCore.append(normal);
        } else {
            // Kept as recorded, not normalised, and repeats stay.
            groups.ignored.append(path);
        }
    }
    return groups;
}

} // namespace mosswick
