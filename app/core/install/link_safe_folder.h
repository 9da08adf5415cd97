#pragma once

#include "core/errors.h"

#include <QFile>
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
    QString m_root;
#ifndef _WIN32
    int openFolder(const QStringList &pieces);
    int m_rootHandle = -1;
    QString m_lastFolder;   // the folder of the last file, kept open: files come in folder order
    int m_lastHandle = -1;
#else
    void checkNoReparsePoint(const QString &path) const;
#endif
};

} // namespace mosswick
