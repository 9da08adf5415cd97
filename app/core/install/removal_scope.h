#pragma once

#include "core/utils/path_style.h"

#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace mosswick {

// Where a removal with administrator rights may act: strictly inside the plugin extensions folder
// or the MediaCore folder, as this program's own configuration names them. The main instance
// checks what it hands over, and the helper checks again from its own configuration, since the
// record that lists the paths is the user's to edit. The lexical rules are pure functions of the
// text and a path style, so that the Windows rules are checked on any machine.
struct RemovalScope
{
    QString extensionsFolder;
    QString mediaCoreFolder;

    // From the configuration of the running process (never from a command line).
    static RemovalScope configured();
};

enum class RemovalArea { Extensions, MediaCore };

// "C:\x" or "\\server\share\x" on Windows ("\x" and "C:x" depend on the current drive or folder
// and are not absolute); "/x" on POSIX.
bool isAbsolutePath(const QString &path, PathStyle style);
// Some piece is "." or ".."; on Windows also a piece of dots and blanks, which Windows trims to one.
bool hasDotSegment(const QString &path, PathStyle style);
// On Windows, some piece names something other than its text: it ends with a dot or a blank (which
// Windows trims), holds a ':' (a stream of the file, "file.txt:stream") or has the form of an 8.3
// short name ('~' and a digit, "PROGRA~1"). Never on POSIX.
bool hasAliasPiece(const QString &path, PathStyle style);
// One separator between pieces ('\' on Windows, where '/' separates as well), "." pieces dropped,
// ".." folded into its parent, no trailing separator. Does not look at the disk.
QString lexicallyNormal(const QString &path, PathStyle style);
// Both texts lexically normal; true when path lies below folder (not the folder itself). Windows
// compares without regard to case.
bool isStrictlyInside(const QString &path, const QString &folder, PathStyle style);

// The area an absolute path without dot or alias pieces lies strictly inside; nothing otherwise.
std::optional<RemovalArea> removalArea(const QString &path, const RemovalScope &scope, PathStyle style);

// The path with the links of its existing folders resolved; its last piece is kept as it is, so a
// link there is removed as a link. Nothing when the folders cannot be resolved.
std::optional<QString> withFoldersResolved(const QString &path);

// Checks a path for an elevated removal on this machine: absolute, no dot or alias pieces, and inside the
// scope once the links of its folders (and of the scope's folders) are resolved. The resolved
// path and its area, or the reason for refusing it.
struct RemovalCheck
{
    QString path;
    RemovalArea area = RemovalArea::Extensions;
    QString areaFolder; // the area's folder, its links resolved
    QString refusal; // empty when the path may be removed
};
RemovalCheck checkRemoval(const QString &path, const RemovalScope &scope);

// Why an elevated install may not write into outputFolder, lexically: it must be the plugin
// extensions folder of the scope itself (absolute, no dot or alias pieces). Nothing when it may; the chain of
// folders is checked on the disk when it is opened (TrustedFolder).
std::optional<QString> installRefusal(const QString &outputFolder, const RemovalScope &scope,
                                      PathStyle style = nativePathStyle());

} // namespace mosswick
