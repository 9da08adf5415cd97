/*
 * Decides whether a path may be removed, or a folder installed into, by comparing it with the
 * configured extensions and MediaCore folders. The lexical helpers split a path into root and
 * pieces, turn down spellings that could mean another place, and normalise the rest. checkRemoval
 * runs them first, then resolves links in both the path and the scope and compares again through
 * removalArea. installRefusal stays purely lexical and accepts only the extensions folder itself.
 * The refusal checks must come before normalising, which would fold the ".." pieces away.
 */
#include "removal_scope.h"

#include "config/config_rules.h"
#include "core/platform/program_environment.h"
#include "core/utils/fs_path.h"
#include "core/platform/linked_path.h"

#include <QStringList>
#include <QSysInfo>

#include <filesystem>

namespace mosswick {

namespace {

bool isDriveLetter(const QString &path)
{
    return path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter() && path.at(0).unicode() < 0x80;
}

// The root of a path ("C:\", "\\", "/", "C:", "\" or nothing) and the text after it.
std::pair<QString, QString> splitRoot(const QString &path, PathStyle style)
{
    if (style == PathStyle::Windows) {
        if (path.size() >= 2 && isSeparator(path.at(0), style) && isSeparator(path.at(1), style))
            return {QStringLiteral("\\\\"), path.mid(2)};
        if (isDriveLetter(path)) {
            if (path.size() >= 3 && isSeparator(path.at(2), style))
                return {path.left(2) + QLatin1Char('\\'), path.mid(3)};
            return {path.left(2), path.mid(2)};
        }
    }
    if (!path.isEmpty() && isSeparator(path.at(0), style))
        return {separatorOf(style), path.mid(1)};
    return {QString(), path};
}

// Empty pieces are dropped, so doubled and trailing separators make no difference to the callers.
QStringList piecesOf(const QString &text, PathStyle style)
{
    QStringList pieces;
    QString piece;
    for (const QChar c : text) {
        if (isSeparator(c, style)) {
            if (!piece.isEmpty())
                pieces.append(piece);
            piece.clear();
        } else {
            piece.append(c);
        }
    }
    if (!piece.isEmpty())
        pieces.append(piece);
    return pieces;
}

bool isDotPiece(const QString &piece, PathStyle style)
{
    if (piece == QLatin1String(".") || piece == QLatin1String(".."))
        return true;
    if (style != PathStyle::Windows)
        return false;
    // Windows trims trailing dots and blanks: ". ." or "..." must not slip through as a name.
    for (const QChar c : piece) {
        if (c != QLatin1Char('.') && c != QLatin1Char(' '))
            return false;
    }
    return true;
}

} // namespace

// Both removal and installation are judged against this pair of folders, so the two must be
// derived by the same rules the main program uses.
RemovalScope RemovalScope::configured()
{
    // AppConfig's rules, without the console line that asking it for the architecture writes, over
    // the folders the system names rather than those a user may have put in the environment.
    const QProcessEnvironment env = trustedProgramEnvironment();
    constexpr PathStyle style = nativePathStyle();
    const bool is64Bit = config_rules::is64BitArchitecture(
        config_rules::processorArchitecture(env, style, QSysInfo::currentCpuArchitecture()));
    return {config_rules::pluginInstallPath(config_rules::programDir(env, style, is64Bit), style),
            config_rules::mediaCoreFolder(env, style)};
}

bool isAbsolutePath(const QString &path, PathStyle style)
{
    const QString root = splitRoot(path, style).first;
    // A lone "C:" or "\" root is not enough: "C:x" depends on the drive's current folder and "\x"
    // on the current drive. Only a double separator or a three-character root such as "C:\"
    // counts.
    if (style == PathStyle::Windows)
        return root == QLatin1String("\\\\") || (root.size() == 3 && isDriveLetter(root));
    return root == QLatin1String("/");
}

bool hasDotSegment(const QString &path, PathStyle style)
{
    for (const QString &piece : piecesOf(splitRoot(path, style).second, style)) {
        if (isDotPiece(piece, style))
            return true;
    }
    return false;
}

// Windows can open one file under several spellings, which would defeat a comparison of text. The
// root is split off first, so the colon of "C:" is not taken for a stream.
bool hasAliasPiece(const QString &path, PathStyle style)
{
    if (style != PathStyle::Windows)
        return false;
    for (const QString &piece : piecesOf(splitRoot(path, style).second, style)) {
        if (piece.endsWith(QLatin1Char('.')) || piece.endsWith(QLatin1Char(' ')) || piece.contains(QLatin1Char(':')))
            return true;
        // Each tilde is tried, not just the first: "a~b~2" is caught at the second. "PROGRA~1"
        // counts as a short name while "notes~old" does not; a long name such as "v~2" is turned
        // down as well.
        for (qsizetype i = piece.indexOf(QLatin1Char('~')); i >= 0 && i + 1 < piece.size();
             i = piece.indexOf(QLatin1Char('~'), i + 1)) {
            if (piece.at(i + 1).isDigit())
                return true;
        }
    }
    return false;
}

// Works on text alone and does not ask the file system. "C:\a\..\..\b" becomes "C:\b", since the
// second ".." has nothing left to remove, while the relative "a/../../b" becomes "../b".
QString lexicallyNormal(const QString &path, PathStyle style)
{
    const auto [root, rest] = splitRoot(path, style);
    QStringList kept;
    for (const QString &piece : piecesOf(rest, style)) {
        if (piece == QLatin1String("."))
            continue;
        if (piece == QLatin1String("..")) {
            if (!kept.isEmpty() && kept.last() != QLatin1String(".."))
                kept.removeLast();
            else if (root.isEmpty())
                kept.append(piece); // a relative path may climb; an absolute one stops at its root
            continue;
        }
        kept.append(piece);
    }
    return root + kept.join(separatorOf(style));
}

bool isStrictlyInside(const QString &path, const QString &folder, PathStyle style)
{
    // An empty folder holds nothing, so a scope folder that is unset or could not be resolved
    // permits no removal.
    if (folder.isEmpty())
        return false;
    const Qt::CaseSensitivity caseRule = style == PathStyle::Windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // The added separator keeps siblings out: "/opt/extra" does not start with "/opt/ext/". The
    // folder itself is also excluded, being shorter than the prefix.
    const QString prefix = isSeparator(folder.back(), style) ? folder : folder + separatorOf(style);
    return path.size() > prefix.size() && path.startsWith(prefix, caseRule);
}

std::optional<RemovalArea> removalArea(const QString &path, const RemovalScope &scope, PathStyle style)
{
    if (!isAbsolutePath(path, style) || hasDotSegment(path, style) || hasAliasPiece(path, style))
        return std::nullopt;
    const QString normal = lexicallyNormal(path, style);
    // Extensions is tried first, so it wins if one scope folder lies inside the other.
    if (isStrictlyInside(normal, lexicallyNormal(scope.extensionsFolder, style), style))
        return RemovalArea::Extensions;
    if (isStrictlyInside(normal, lexicallyNormal(scope.mediaCoreFolder, style), style))
        return RemovalArea::MediaCore;
    return std::nullopt;
}

std::optional<QString> withFoldersResolved(const QString &path)
{
    namespace fs = std::filesystem;
    const fs::path target = toFsPath(path);
    std::error_code error;
    // Only the parent is resolved. When the last piece is itself a link, the result names the link
    // and not its target, so a removal acts on the link. Trailing pieces that do not exist are
    // accepted by weakly_canonical.
    const fs::path folder = fs::weakly_canonical(target.parent_path(), error);
    if (error || target.filename().empty())
        return std::nullopt;
    return fromFsPath(folder / target.filename());
}

namespace {
// A folder of the scope with all its links resolved, itself included.
QString resolvedFolder(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(toFsPath(folder), error);
    // An error gives an empty folder, which isStrictlyInside treats as containing nothing.
    return error ? QString() : fromFsPath(resolved);
}
} // namespace

RemovalCheck checkRemoval(const QString &path, const RemovalScope &scope)
{
    constexpr PathStyle style = nativePathStyle();
    RemovalCheck check;
    if (!isAbsolutePath(path, style)) {
        check.refusal = QStringLiteral("it is not an absolute path");
        return check;
    }
    if (hasDotSegment(path, style)) {
        check.refusal = QStringLiteral("it has a \".\" or \"..\" piece");
        return check;
    }
    if (hasAliasPiece(path, style)) {
        check.refusal = QStringLiteral("it has a piece that Windows reads as another name (a trailing dot or blank, a stream or a short name)");
        return check;
    }
    const std::optional<QString> resolved = withFoldersResolved(lexicallyNormal(path, style));
    // The scope is resolved like the path; otherwise a link above a scope folder would make paths
    // inside it look as if they were outside.
    const RemovalScope resolvedScope{resolvedFolder(lexicallyNormal(scope.extensionsFolder, style)),
                                     resolvedFolder(lexicallyNormal(scope.mediaCoreFolder, style))};
    // removalArea repeats the dot and alias checks, this time on the resolved spelling.
    const std::optional<RemovalArea> area =
        resolved ? removalArea(lexicallyNormal(*resolved, style), resolvedScope, style) : std::nullopt;
    if (!area) {
        check.refusal = QStringLiteral("it lies outside the plugin extensions folder and the MediaCore folder");
        return check;
    }
    // The folders were resolved above, so a link left on the way is one the resolution could not
    // see: a junction, which the C++ library of a MinGW build takes for a plain folder.
    const QString folders = fromFsPath(toFsPath(lexicallyNormal(*resolved, style)).parent_path());
    if (const std::optional<QString> link = firstLinkedPiece(folders)) {
        check.refusal = QStringLiteral("a folder on its way is a link (%1)").arg(*link);
        return check;
    }
    // The caller gets the resolved path that was checked, not the text it passed in, along with
    // the scope folder in the same resolved form.
    check.path = lexicallyNormal(*resolved, style);
    check.area = *area;
    check.areaFolder = *area == RemovalArea::Extensions ? resolvedScope.extensionsFolder : resolvedScope.mediaCoreFolder;
    return check;
}

std::optional<QString> installRefusal(const QString &outputFolder, const RemovalScope &scope, PathStyle style)
{
    if (!isAbsolutePath(outputFolder, style))
        return QStringLiteral("it is not an absolute path");
    if (hasDotSegment(outputFolder, style))
        return QStringLiteral("it has a \".\" or \"..\" piece");
    if (hasAliasPiece(outputFolder, style))
        return QStringLiteral("it has a piece that Windows reads as another name (a trailing dot or blank, a stream or a short name)");
    const Qt::CaseSensitivity caseRule = style == PathStyle::Windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // Equality is required, so a subfolder is refused too, while a trailing separator makes no
    // difference after normalising. An unset extensions folder refuses every output folder.
    if (scope.extensionsFolder.isEmpty() ||
        lexicallyNormal(outputFolder, style).compare(lexicallyNormal(scope.extensionsFolder, style), caseRule) != 0)
        return QStringLiteral("it is not the plugin extensions folder %1").arg(scope.extensionsFolder);
    return std::nullopt;
}

} // namespace mosswick
