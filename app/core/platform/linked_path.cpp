/*
 * Finds, recognises and removes links without following them. On Windows the work goes to the
 * win32 reparse point helpers; elsewhere lstat and std::filesystem do it. The functions share no
 * state, and an answer holds only for the moment of its call.
 */
#include "linked_path.h"

#include "core/errors.h"
#include "core/utils/fs_path.h"

#include <QFile>

#ifdef _WIN32
#include "win32/reparse_points.h"

#include <windows.h>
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
    // For "/a/b" the leading slash gives an empty piece, which is skipped; then "/a" and "/a/b"
    // are tested, outermost first.
    while (at < path.size()) {
        qsizetype end = path.indexOf(QLatin1Char('/'), at);
        if (end < 0)
            end = path.size();
        if (end > at) {
            const QString prefix = path.left(end);
            struct stat status {};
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

bool isLink(const std::filesystem::path &path, const std::filesystem::directory_entry *entry)
{
#ifdef _WIN32
    // The C++ library of a MinGW build reads no reparse point as a link: ask the system.
    Q_UNUSED(entry);
    // A path the helper has no answer for counts as no link.
    return win32::isReparsePoint(path.wstring()).value_or(false);
#else
    // With an error code passed in, a failed query answers false instead of throwing.
    std::error_code error;
    return entry ? entry->is_symlink(error) : std::filesystem::is_symlink(path, error);
#endif
}

void removeLink(const std::filesystem::path &link)
{
#ifdef _WIN32
    // The C++ library's removal opens a junction as the folder it leads to.
    if (!win32::removeReparsePoint(link.wstring()))
        throw FileSystemError(QStringLiteral("Cannot remove the link %1 (error %2)").arg(fromFsPath(link)).arg(GetLastError()));
#else
    std::filesystem::remove(link);
#endif
}

} // namespace mosswick
