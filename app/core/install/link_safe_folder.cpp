/*
 * Creates folders and files below a root and turns down links met on the way, with one
 * implementation for POSIX and one for Windows. The POSIX one works on descriptors: openFolder
 * walks down from the root's handle, and createFile keeps the last folder's handle, which the next
 * createFile and removeFile reuse. The Windows one builds full paths and has checkNoReparsePoint
 * look at them before they are used. Failures are raised as FileSystemError, or as its subclass
 * PlantedLinkError where a link is the cause.
 */
#include "link_safe_folder.h"

#ifdef _WIN32
#include "core/utils/linked_path.h"

#include <QDir>
#include <QFileInfo>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace mosswick {

namespace {

QString plantedLink(const QString &path)
{
    return QStringLiteral("%1 is a link that was already there; nothing is written through it").arg(path);
}

} // namespace

#ifndef _WIN32

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Looks at the entry itself, not at what it points to; an entry that cannot be examined counts as
// no link.
bool isLinkAt(int folder, const QByteArray &name)
{
    struct stat status {};
    return fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

} // namespace

LinkSafeFolder::LinkSafeFolder(QString root)
    : m_root(std::move(root))
{
    // There is no O_NOFOLLOW here because the root may be a link. Later walks start from this
    // handle, so renaming or replacing the root path afterwards does not redirect them.
    m_rootHandle = ::open(QFile::encodeName(m_root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_rootHandle < 0)
        throw FileSystemError(QStringLiteral("Cannot open the folder %1: %2").arg(m_root, systemError(errno)));
}

LinkSafeFolder::~LinkSafeFolder()
{
    if (m_lastHandle >= 0)
        ::close(m_lastHandle);
    if (m_rootHandle >= 0)
        ::close(m_rootHandle);
}

// Walks down from the root one piece at a time, making what is missing; never follows a link.
int LinkSafeFolder::openFolder(const QStringList &pieces)
{
    // The loop closes each folder as it steps down, so it starts on a duplicate to keep
    // m_rootHandle open. With no pieces the duplicate itself is returned; either way the caller
    // owns the result.
    int folder = ::dup(m_rootHandle);
    if (folder < 0)
        throw FileSystemError(QStringLiteral("Cannot open the folder %1: %2").arg(m_root, systemError(errno)));
    QString path = m_root;
    for (const QString &piece : pieces) {
        const QByteArray name = QFile::encodeName(piece);
        path += QLatin1Char('/') + piece;
        // An existing entry of whatever type gives EEXIST and goes on to openat, which turns down
        // links and non-folders.
        if (::mkdirat(folder, name.constData(), 0755) != 0 && errno != EEXIST) {
            const int code = errno;
            ::close(folder);
            throw FileSystemError(QStringLiteral("Cannot create the folder %1: %2").arg(path, systemError(code)));
        }
        const int next = ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // Saved first, because isLinkAt and close may overwrite errno before the message is
            // built.
            const int code = errno;
            const bool link = isLinkAt(folder, name);
            ::close(folder);
            if (link)
                throw PlantedLinkError(plantedLink(path));
            throw FileSystemError(QStringLiteral("Cannot create the folder %1: %2").arg(path, systemError(code)));
        }
        ::close(folder);
        folder = next;
    }
    return folder;
}

void LinkSafeFolder::makeFolder(const QString &relative)
{
    const int folder = openFolder(relative.split(QLatin1Char('/'), Qt::SkipEmptyParts));
    ::close(folder);
}

std::unique_ptr<QFile> LinkSafeFolder::createFile(const QString &relative)
{
    // Needs at least one piece, as takeLast requires a non-empty list. "a/b/c.txt" gives the leaf
    // "c.txt" and the folder "a/b"; a following "a/b/d.txt" then reuses the open handle without a
    // new walk.
    QStringList pieces = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString leaf = pieces.takeLast();
    const QString folderPath = pieces.join(QLatin1Char('/'));
    if (m_lastHandle < 0 || folderPath != m_lastFolder) {
        // Opened before the old handle is closed, so if openFolder raises, m_lastHandle and
        // m_lastFolder still match.
        const int folder = openFolder(pieces);
        if (m_lastHandle >= 0)
            ::close(m_lastHandle);
        m_lastHandle = folder;
        m_lastFolder = folderPath;
    }
    const QString path = m_root + QLatin1Char('/') + relative;
    const QByteArray name = QFile::encodeName(leaf);
    // Not truncated on opening: a planted hard link or device is turned down before it is touched.
    // O_NONBLOCK keeps a planted FIFO from holding the helper.
    const int file =
        ::openat(m_lastHandle, name.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (file < 0) {
        const int code = errno;
        if (isLinkAt(m_lastHandle, name))
            throw PlantedLinkError(plantedLink(path));
        throw FileSystemError(QStringLiteral("Cannot write %1: %2").arg(path, systemError(code)));
    }
    // Zeroed so that after a failed fstat st_nlink is 0 and the choice of exception below does not
    // read garbage.
    struct stat status {};
    QString refusal;
    if (::fstat(file, &status) != 0)
        refusal = QStringLiteral("Cannot write %1: %2").arg(path, systemError(errno));
    else if (!S_ISREG(status.st_mode))
        refusal = QStringLiteral("Cannot write %1: it is not a plain file").arg(path);
    else if (status.st_nlink > 1)
        refusal = QStringLiteral("%1 has other names (a hard link); nothing is written through it").arg(path);
    else if (::ftruncate(file, 0) != 0 || ::fcntl(file, F_SETFL, 0) != 0)
        refusal = QStringLiteral("Cannot write %1: %2").arg(path, systemError(errno));
    // Truncation comes last in the chain above, so a file turned down for its type or link count
    // keeps its content. The final fcntl clears O_NONBLOCK, which was needed only for the opening.
    if (!refusal.isEmpty()) {
        ::close(file);
        if (status.st_nlink > 1)
            throw PlantedLinkError(refusal);
        throw FileSystemError(refusal);
    }
    auto target = std::make_unique<QFile>(path);
    // AutoCloseHandle hands the descriptor to the QFile, so destroying the returned object closes
    // it.
    if (!target->open(file, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(file);
        throw FileSystemError(QStringLiteral("Cannot write %1: %2").arg(path, target->errorString()));
    }
    return target;
}

void LinkSafeFolder::removeFile(const QString &relative)
{
    const QString leaf = relative.section(QLatin1Char('/'), -1);
    // Works only while the file's folder is still the cached one; after a createFile in another
    // folder this does nothing. A failed unlink is not reported.
    if (m_lastHandle >= 0 && relative.section(QLatin1Char('/'), 0, -2) == m_lastFolder)
        ::unlinkat(m_lastHandle, QFile::encodeName(leaf).constData(), 0);
}

#else

// Windows has no openat: each piece is looked at for a reparse point before it is used. The
// helper's folders lie under Program Files, where users cannot swap a piece in between.
LinkSafeFolder::LinkSafeFolder(QString root)
    : m_root(std::move(root))
{
}

LinkSafeFolder::~LinkSafeFolder() = default;

void LinkSafeFolder::checkNoReparsePoint(const QString &path) const
{
    // Only the pieces below the root count: the root itself is the caller's choice.
    const std::optional<QString> linked = firstLinkedPiece(path);
    // A linked piece no longer than the root is the root or lies above it. With the root "C:\out"
    // (6 characters), a link at "C:\out" passes and one at "C:\out\a" (8) is refused.
    if (linked && linked->size() > m_root.size())
        throw PlantedLinkError(plantedLink(*linked));
}

void LinkSafeFolder::makeFolder(const QString &relative)
{
    QString path = m_root;
    for (const QString &piece : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('\\') + piece;
        checkNoReparsePoint(path);
        // mkdir also returns false for a folder that exists, so only a path that is still no
        // folder afterwards is an error.
        if (!QDir().mkdir(path) && !QFileInfo(path).isDir())
            throw FileSystemError(QStringLiteral("Cannot create the folder %1").arg(path));
        // Looked at again because the piece may have appeared between the first look and mkdir.
        checkNoReparsePoint(path);
    }
}

std::unique_ptr<QFile> LinkSafeFolder::createFile(const QString &relative)
{
    const qsizetype cut = relative.lastIndexOf(QLatin1Char('/'));
    if (cut > 0)
        makeFolder(relative.left(cut));
    const QString path = m_root + QLatin1Char('\\') + QString(relative).replace(QLatin1Char('/'), QLatin1Char('\\'));
    // Must come before the open, since Truncate would empty the file a link points to.
    checkNoReparsePoint(path);
    auto target = std::make_unique<QFile>(path);
    if (!target->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw FileSystemError(QStringLiteral("Cannot write %1: %2").arg(path, target->errorString()));
    return target;
}

void LinkSafeFolder::removeFile(const QString &relative)
{
    QFile::remove(m_root + QLatin1Char('\\') + QString(relative).replace(QLatin1Char('/'), QLatin1Char('\\')));
}

#endif

} // namespace mosswick
