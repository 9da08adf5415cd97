#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>

namespace mosswick {

// This user's own folder under the shared temporary folder, for downloads, the self-update and,
// without XDG_RUNTIME_DIR, the single-instance lock. A folder of the same name made
// by someone else, a link in its place or one open to others would let them read or swap what
// we write there, so it is created owner-only and checked each time it is used.
class PrivateFolder
{
public:
    // "<temporary folder>/Mosswick-<uid>"; on Windows "<temporary folder>/Mosswick", the
    // temporary folder being the user's own there.
    static QString temporaryFolderPath();
    // The folder above, ready for use (see ensure()). When someone else holds that name (a folder
    // of another user or one others may write in, a link, a file), a folder of ours beside it with
    // a random suffix instead (see freshFolderBeside()), so that they cannot stop the downloads.
    static QString temporaryFolder();

    // Creates path (owner-only) when it is missing and checks it: a real folder, no link or
    // reparse point, owned by this user, nobody else allowed to write in it; a folder of ours that
    // others may only read is narrowed to its owner. Raises FileSystemError otherwise. Answers path.
    static QString ensure(const QString &path);

    // "<usual>-XXXXXX": one made earlier that ensure() accepts, else a new one from mkdtemp
    // (owner-only from the start). Raises FileSystemError when none can be made.
    static QString freshFolderBeside(const QString &usual);

    // Removes the download leftovers in folder ("download_*.zip" files and "update-*" folders)
    // last modified more than maxAge before now. Answers how many went; never raises.
    static int removeLeftovers(const QString &folder, const QDateTime &now,
                               std::chrono::hours maxAge = std::chrono::hours(24));
};

} // namespace mosswick
