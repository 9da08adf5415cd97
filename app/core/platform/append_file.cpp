/*
 * Appends one entry to a file with a single write call, either by path or by name inside an
 * already opened folder, and reports failure as text instead of raising. On POSIX both ways end in
 * the same write step, and the folder variant first checks the file it has opened. On Windows the
 * work goes to the win32 helper.
 */
#include "append_file.h"

#include "core/platform/trusted_folder.h"

#ifdef _WIN32
#include "win32/file_append.h"
#else
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace mosswick {

namespace {
#ifndef _WIN32
// The descriptor stays the caller's to close.
std::optional<QString> writeOnce(int fd, const QString &path, const QByteArray &bytes)
{
    ssize_t written;
    // EINTR means that nothing was written yet, so repeating the call cannot double the entry.
    do {
        written = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
    } while (written < 0 && errno == EINTR);
    // Saved at once, because building the message may change errno.
    const int error = errno;
    if (written < 0)
        return QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
    // A short write is reported, not continued: a second write could land behind another process's
    // entry. With 40 of 100 bytes written, those 40 stay in the file.
    if (written != bytes.size())
        return QStringLiteral("cannot write %1: only %2 of %3 bytes written").arg(path).arg(written).arg(bytes.size());
    return std::nullopt;
}
#endif
} // namespace

#ifdef _WIN32
std::optional<QString> unusableFileInFolder(const TrustedFolder &, const QString &)
{
    return std::nullopt;
}

std::optional<QString> appendInFolder(const TrustedFolder &folder, const QString &fileName, const QByteArray &bytes)
{
    // The folder's chain was checked for reparse points and only administrators can change it.
    return appendWithSingleWrite(folder.path() + QLatin1Char('\\') + fileName, bytes);
}

std::optional<QString> appendWithSingleWrite(const QString &path, const QByteArray &bytes)
{
    const auto error = win32::appendWithSingleWrite(
        path.toStdString(), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (error)
        return QString::fromStdString(*error);
    return std::nullopt;
}
#else
std::optional<QString> unusableFileInFolder(const TrustedFolder &folder, const QString &fileName)
{
    // AT_SYMLINK_NOFOLLOW describes a link itself rather than its target, so a link fails the
    // plain file test below.
    struct stat status {};
    // Every failed lookup counts as no objection, not just a missing file; appendInFolder() meets
    // the real error when it opens the file.
    if (::fstatat(folder.handle(), QFile::encodeName(fileName).constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    if (S_ISREG(status.st_mode) && status.st_nlink == 1)
        return std::nullopt;
    return QStringLiteral("%1/%2 is not a plain file with one name").arg(folder.path(), fileName);
}

std::optional<QString> appendInFolder(const TrustedFolder &folder, const QString &fileName, const QByteArray &bytes)
{
    const QString path = folder.path() + QLatin1Char('/') + fileName;
    // O_NOFOLLOW makes the open fail on a link, O_NONBLOCK keeps a FIFO without a reader from
    // blocking it, and O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::openat(folder.handle(), QFile::encodeName(fileName).constData(),
                            O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0)
        return QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat status {};
    std::optional<QString> failure;
    // Asking the descriptor instead of the name means that the file checked is the file written,
    // even if the name is changed in between.
    if (::fstat(fd, &status) != 0)
        failure = QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    else if (!S_ISREG(status.st_mode) || status.st_nlink != 1)
        failure = QStringLiteral("%1 is not a plain file with one name; nothing is written to it").arg(path);
    else
        failure = writeOnce(fd, path, bytes);
    ::close(fd);
    return failure;
}

std::optional<QString> appendWithSingleWrite(const QString &path, const QByteArray &bytes)
{
    const QByteArray nativePath = path.toUtf8();
    int fd = -1;
    if (::geteuid() == 0) {
        // An elevated helper writes into the log of the user who started it: a file it creates
        // there (the first entry, a rotation) belongs to the folder's owner, or that user could
        // not write the log any more.
        fd = ::open(nativePath.constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        struct stat folder;
        // A file that exists already makes the O_EXCL open fail, so fd is negative, the rest of
        // the condition is skipped and its owner stays as it is. The ordinary open below then
        // takes over.
        const bool handedOver = fd < 0 || ::stat(QFileInfo(path).absolutePath().toUtf8().constData(), &folder) != 0 ||
                                ::fchown(fd, folder.st_uid, folder.st_gid) == 0;
        Q_UNUSED(handedOver) // a file left to root still takes the entry
    }
    if (fd < 0)
        fd = ::open(nativePath.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    const std::optional<QString> failure = writeOnce(fd, path, bytes);
    ::close(fd);
    return failure;
}
#endif

} // namespace mosswick
