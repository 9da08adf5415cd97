#include "link_safe_folder.h"

#ifdef _WIN32
#include "win32/relative_open.h"

#include <fcntl.h>
#include <io.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <utility>

namespace mosswick {

namespace {

constexpr qsizetype mostHeldFolders = 256;

QString plantedLink(const QString &path)
{
    return QStringLiteral("%1 is a link that was already there; nothing is written through it").arg(path);
}

// What one platform gives: a folder or file opened directly below an open folder, never through a
// link. Each raises PlantedLinkError for a link in the way and FileSystemError otherwise.
#ifndef _WIN32

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

bool isLinkAt(int folder, const QByteArray &name)
{
    struct stat status {};
    return fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

int openRoot(const QString &root)
{
    const int handle = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        throw FileSystemError(QStringLiteral("Cannot open the folder %1: %2").arg(root, systemError(errno)));
    return handle;
}

void closeFolder(int handle)
{
    if (handle >= 0)
        ::close(handle);
}

int openChildFolder(int parent, const QString &piece, const QString &path)
{
    const QByteArray name = QFile::encodeName(piece);
    // Opened first: in an existing tree (an update) most folders are there already.
    int next = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT) {
        if (::mkdirat(parent, name.constData(), 0755) != 0 && errno != EEXIST)
            throw FileSystemError(QStringLiteral("Cannot create the folder %1: %2").arg(path, systemError(errno)));
        next = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (next < 0) {
        const int code = errno;
        if (isLinkAt(parent, name))
            throw PlantedLinkError(plantedLink(path));
        throw FileSystemError(QStringLiteral("Cannot create the folder %1: %2").arg(path, systemError(code)));
    }
    return next;
}

std::unique_ptr<QFile> wrapped(int file, const QString &path)
{
    auto target = std::make_unique<QFile>(path);
    if (!target->open(file, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(file);
        throw FileSystemError(QStringLiteral("Cannot write %1: %2").arg(path, target->errorString()));
    }
    return target;
}

std::unique_ptr<QFile> createChildFile(int folder, const QString &leaf, const QString &path)
{
    const QByteArray name = QFile::encodeName(leaf);
    // The usual case, a name not there yet: O_EXCL makes a new plain file with one name, and never
    // follows a link in its place, so there is nothing to check.
    const int created = ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (created >= 0)
        return wrapped(created, path);
    if (errno != EEXIST)
        throw FileSystemError(QStringLiteral("Cannot write %1: %2").arg(path, systemError(errno)));
    // Something is there already (an update in place, or a name twice in the archive). Not
    // truncated on opening: a planted hard link or device is turned down before it is touched.
    // O_NONBLOCK keeps a planted FIFO from holding the helper.
    const int file = ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (file < 0) {
        const int code = errno;
        if (isLinkAt(folder, name))
            throw PlantedLinkError(plantedLink(path));
        throw FileSystemError(QStringLiteral("Cannot write %1: %2").arg(path, systemError(code)));
    }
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
    if (!refusal.isEmpty()) {
        ::close(file);
        if (status.st_nlink > 1)
            throw PlantedLinkError(refusal);
        throw FileSystemError(refusal);
    }
    return wrapped(file, path);
}

void removeChildFile(int folder, const QString &leaf)
{
    ::unlinkat(folder, QFile::encodeName(leaf).constData(), 0);
}

#else

void *openRoot(const QString &root)
{
    const win32::Opened opened = win32::openFolder(root.toStdWString());
    if (!opened.handle)
        throw FileSystemError(QStringLiteral("Cannot open the folder %1: %2").arg(root, QString::fromStdString(opened.error)));
    return opened.handle;
}

void closeFolder(void *handle)
{
    win32::closeHandle(handle);
}

void *openChildFolder(void *parent, const QString &piece, const QString &path)
{
    const win32::Opened opened = win32::openChildFolder(parent, piece.toStdWString(), true);
    if (opened.reparsePoint)
        throw PlantedLinkError(plantedLink(path));
    if (!opened.handle)
        throw FileSystemError(
            QStringLiteral("Cannot create the folder %1: %2").arg(path, QString::fromStdString(opened.error)));
    return opened.handle;
}

std::unique_ptr<QFile> createChildFile(void *folder, const QString &leaf, const QString &path)
{
    const win32::Opened opened = win32::createChildFile(folder, leaf.toStdWString());
    if (opened.reparsePoint)
        throw PlantedLinkError(QStringLiteral("%1: %2; nothing is written through it")
                                   .arg(path, QString::fromStdString(opened.error)));
    if (!opened.handle)
        throw FileSystemError(QStringLiteral("Cannot write %1: %2").arg(path, QString::fromStdString(opened.error)));
    const int file = _open_osfhandle(reinterpret_cast<intptr_t>(opened.handle), _O_WRONLY | _O_BINARY);
    if (file < 0) {
        win32::closeHandle(opened.handle);
        throw FileSystemError(QStringLiteral("Cannot write %1").arg(path));
    }
    auto target = std::make_unique<QFile>(path);
    if (!target->open(file, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        _close(file);
        throw FileSystemError(QStringLiteral("Cannot write %1: %2").arg(path, target->errorString()));
    }
    return target;
}

void removeChildFile(void *folder, const QString &leaf)
{
    win32::removeChildFile(folder, leaf.toStdWString());
}

#endif

} // namespace

LinkSafeFolder::LinkSafeFolder(QString root)
    : m_root(std::move(root))
    , m_rootHandle(openRoot(m_root))
{
}

LinkSafeFolder::~LinkSafeFolder()
{
    closeAll();
    closeFolder(m_rootHandle);
}

void LinkSafeFolder::closeAll()
{
    for (const Handle handle : std::as_const(m_folders))
        closeFolder(handle);
    m_folders.clear();
}

// Walks down one piece at a time from the deepest folder already open on the way, making what is
// missing; never follows a link. Each folder opened is held, so the next entry in it or below it
// starts there. The handles held are the caller's to use, not to close.
LinkSafeFolder::Handle LinkSafeFolder::openFolder(const QStringList &pieces)
{
    if (pieces.isEmpty())
        return m_rootHandle;
    const QString key = pieces.join(QLatin1Char('/'));
    if (const auto found = m_folders.constFind(key); found != m_folders.cend())
        return *found;
    if (m_folders.size() >= mostHeldFolders)
        closeAll();
    qsizetype start = pieces.size() - 1;
    Handle folder = m_rootHandle;
    for (; start > 0; --start) {
        const auto found = m_folders.constFind(QStringList(pieces.mid(0, start)).join(QLatin1Char('/')));
        if (found != m_folders.cend()) {
            folder = *found;
            break;
        }
    }
    QString walked = QStringList(pieces.mid(0, start)).join(QLatin1Char('/'));
    for (qsizetype i = start; i < pieces.size(); ++i) {
        walked = walked.isEmpty() ? pieces.at(i) : walked + QLatin1Char('/') + pieces.at(i);
        folder = openChildFolder(folder, pieces.at(i), m_root + QLatin1Char('/') + walked);
        m_folders.insert(walked, folder);
    }
    return folder;
}

void LinkSafeFolder::makeFolder(const QString &relative)
{
    openFolder(relative.split(QLatin1Char('/'), Qt::SkipEmptyParts));
}

std::unique_ptr<QFile> LinkSafeFolder::createFile(const QString &relative)
{
    QStringList pieces = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString leaf = pieces.takeLast();
    return createChildFile(openFolder(pieces), leaf, m_root + QLatin1Char('/') + relative);
}

void LinkSafeFolder::removeFile(const QString &relative)
{
    const QString leaf = relative.section(QLatin1Char('/'), -1);
    const QString folderPath = relative.section(QLatin1Char('/'), 0, -2);
    if (folderPath.isEmpty()) {
        removeChildFile(m_rootHandle, leaf);
        return;
    }
    const auto found = m_folders.constFind(folderPath);
    if (found != m_folders.cend())
        removeChildFile(*found, leaf);
}

} // namespace mosswick
