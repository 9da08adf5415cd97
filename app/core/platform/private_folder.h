#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>

namespace mosswick {

// This user's own folder under the shared temporary folder, for downloads, the self-update and,
// without XDG_RUNTIME_DIR, the single-instance lock and socket. A folder of the same name made
// by someone else, a link in its place or one open to others would let them read or swap what
// we write there, so it is created owner-only and checked each time it is used.
class PrivateFolder
{
public:
    // "<temporary folder>/Mosswick-<uid>"; on Windows "<temporary folder>/Mosswick", the
    // temporary folder being the user's own there.
    static QString temporaryFolderPath();
    // The folder above, ready for use (see ensure()).
    static QString temporaryFolder();

    // Creates path (owner-only) when it is missing and checks it: a real folder, no link or
    // reparse point, owned by this user; a folder of ours open to others is narrowed to its
    // owner. Raises FileSystemError otherwise. Answers path.
    static QString ensure(const QString &path);

    // Removes the download leftovers in folder ("download_*.zip" files and "update-*" folders)
    // last modified more than maxAge before now. Answers how many went; never raises.
    static int removeLeftovers(const QString &folder, const QDateTime &now,
                               std::chrono::hours maxAge = std::chrono::hours(24));
};

} // namespace mosswick
