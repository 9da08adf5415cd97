#pragma once

#include "core/errors.h"

#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

namespace mosswick {

// A link already in the target folder was met on the way: nothing is written through it.
class PlantedLinkError : public FileSystemError
{
    using FileSystemError::FileSystemError;
};

// Writes below an output folder without following any link that is already there: every folder on
// the way is opened (or made) without following links, and so is the file, which must be a plain
// file with no other names. A symbolic link, a junction or another reparse point refuses the entry
// (PlantedLinkError) instead. The output folder itself is the caller's choice and may be a link.
// Every piece is opened relative to its parent's open handle (POSIX openat, Windows NtCreateFile
// with the parent as root), so nothing can be swapped in between a check and the open.
class LinkSafeFolder
{
public:
    explicit LinkSafeFolder(QString root);
    ~LinkSafeFolder();
    LinkSafeFolder(const LinkSafeFolder &) = delete;
    LinkSafeFolder &operator=(const LinkSafeFolder &) = delete;

    // relative: the pieces below the root joined with '/', none of them "." or "..".
    void makeFolder(const QString &relative);
    // An empty file open for writing, its folders made on the way.
    std::unique_ptr<QFile> createFile(const QString &relative);
    // Removes a file made by createFile (a partial one), by its folder's handle where there is one.
    void removeFile(const QString &relative);

private:
#ifdef _WIN32
    using Handle = void *;
#else
    using Handle = int;
#endif
    // The open folder below the root with these pieces, made on the way; held in the cache.
    Handle openFolder(const QStringList &pieces);
    void closeAll();

    QString m_root;
    Handle m_rootHandle{};
    // Every folder opened during the extraction stays open, by its path below the root: archives
    // interleave their folders, and each piece walked again costs a system call or two. Bounded,
    // so that a huge archive cannot use up the process's handles.
    QHash<QString, Handle> m_folders;
};

} // namespace mosswick
