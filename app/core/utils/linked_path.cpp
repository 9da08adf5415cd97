/*
 * Walks a path from its root downwards and reports the shortest prefix that is itself a link;
 * Windows leaves the walk to win32::firstReparsePoint.
 */
#include "linked_path.h"

#include <QFile>

#ifdef _WIN32
#include "win32/reparse_points.h"
#else
#include <sys/stat.h>
#endif

namespace mosswick {

std::optional<QString> firstLinkedPiece(const QString &path)
{
#ifdef _WIN32
    const std::optional<std::wstring> found = win32::firstReparsePoint(path.toStdWString());
    if (!found)
        return std::nullopt;
    return QString::fromStdWString(*found);
#else
    qsizetype at = 0;
    while (at < path.size()) {
        qsizetype end = path.indexOf(QLatin1Char('/'), at);
        if (end < 0)
            end = path.size();
        // Skips the empty pieces that a leading or doubled '/' makes: "/a//b" is checked as "/a"
        // and "/a//b".
        if (end > at) {
            const QString prefix = path.left(end);
            struct stat status {};
            // lstat describes the link itself; stat would follow it and S_ISLNK would never hold.
            if (lstat(QFile::encodeName(prefix).constData(), &status) != 0)
                return std::nullopt;
            if (S_ISLNK(status.st_mode))
                return prefix;
        }
        at = end + 1;
    }
    return std::nullopt;
#endif
}

} // namespace mosswick
