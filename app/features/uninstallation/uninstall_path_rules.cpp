/*
 * Works out by text alone which folders an uninstall may remove, without looking at the disk.
 * Paths are first brought to one separator, because the searches and cuts that follow rely on it.
 * findPackageRootDirectory and getCEPContainerPath then cut a path just after the folder name
 * below a known parent, and refuse when that name is empty or dotted. pluginGroups applies the CEP
 * rule to a whole list and gathers the folders without duplicates.
 */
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
    // QString::replace changes the string in place, so it works on a copy and the caller's path
    // stays as it was.
    if (style == PathStyle::Windows)
        return QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
    return path;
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
    // Only the first path is examined, so the list's order decides which pack folder is found. The
    // search is case-sensitive, unlike the CEP and MediaCore ones.
    const QString &first = normalisedPaths.first();
    const qsizetype found = first.indexOf(packsFolderName);
    if (found < 0)
        return std::nullopt;
    const QStringList pieces = first.mid(found).split(separatorOf(style));
    // An empty or dotted name would make the root TallowMereData itself or one of its parents, and
    // "TallowMereDataOld" is some other folder.
    if (pieces.size() < 2 || pieces.at(0) != packsFolderName || !isFolderName(pieces.at(1)))
        return std::nullopt;
    // For C:\Data\TallowMereData\Pack 1\a.txt the match is at 8, and 8 + 14 + 1 + 6 = 29
    // characters give C:\Data\TallowMereData\Pack 1, with no separator at the end.
    return first.left(found + packsFolderName.size() + 1 + pieces.at(1).size());
}

QString packsDataFolderOf(const QString &packRoot, PathStyle style)
{
    // Cutting at the last separator gives the parent only because the pack root does not end in
    // one.
    return packRoot.left(packRoot.lastIndexOf(separatorOf(style)));
}

QString getCEPContainerPath(const QString &normalisedPath, PathStyle style)
{
    const QChar separator = separatorOf(style);
    const QString needle = QStringLiteral("cep") + separator + QStringLiteral("extensions");
    // The lower-cased copy serves only to find the position. The cut is made on the path as given,
    // so the result keeps its original letter case.
    const qsizetype found = normalisedPath.toLower().indexOf(needle);
    if (found < 0)
        return normalisedPath;
    const QStringList pieces = normalisedPath.mid(found).split(separator);
    // Without a folder name below extensions the whole extensions folder would go.
    if (pieces.size() < 3 || !isFolderName(pieces.at(2)))
        return normalisedPath;
    // For C:\CEP\extensions\com.x\index.html the match is at 3, and 3 + 3 + 1 + 10 + 1 + 5 = 23
    // characters give C:\CEP\extensions\com.x.
    return normalisedPath.left(found + pieces.at(0).size() + 1 + pieces.at(1).size() + 1 + pieces.at(2).size());
}

QString mediaCoreFolder(const QProcessEnvironment &environment, PathStyle style)
{
    if (style == PathStyle::Windows)
        return QStringLiteral("C:\\Program Files\\Adobe\\Common\\Plug-ins\\7.0\\MediaCore");
    const QString variable = QStringLiteral("ProgramFiles");
    // A variable that is set but empty still counts as present; /opt is used only when it is
    // absent.
    const QString programFiles = environment.contains(variable) ? environment.value(variable) : QStringLiteral("/opt");
    return joinPath(style, {programFiles, QStringLiteral("Adobe"), QStringLiteral("Common"), QStringLiteral("Plug-ins"),
                            QStringLiteral("7.0"), QStringLiteral("MediaCore")});
}

PluginGroups pluginGroups(const QStringList &installedPaths, PathStyle style, const QString &mediaCore)
{
    const QString cepNeedle = QStringLiteral("cep") + separatorOf(style) + QStringLiteral("extensions");
    PluginGroups groups;
    for (const QString &path : installedPaths) {
        const QString normalised = normaliseInstalledPath(path, style);
        const QString lower = normalised.toLower();
        // CEP is tested first, so a path that contains both names is grouped as an extension and
        // does not add the MediaCore folder.
        if (lower.contains(cepNeedle)) {
            const QString folder = getCEPContainerPath(normalised, style);
            // The files of one extension all shorten to the same folder, which must be listed once
            // because each entry leads to its own removal.
            if (!groups.cep.contains(folder))
                groups.cep.append(folder);
        } else if (lower.contains(QLatin1String("mediacore"))) {
            // The path only signals that MediaCore is involved. What gets listed is the folder
            // passed in, so this group holds at most one entry.
            if (!groups.mediaCore.contains(mediaCore))
                groups.mediaCore.append(mediaCore);
        }
    }
    return groups;
}

} // namespace mosswick
