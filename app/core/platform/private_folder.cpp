#include "private_folder.h"

#include "core/errors.h"
#include "core/utils/console.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace mosswick {

QString PrivateFolder::temporaryFolderPath()
{
#ifdef Q_OS_WIN
    return QDir::temp().filePath(QStringLiteral("Mosswick"));
#else
    // The temporary folder is shared by all users; the user's id keeps theirs apart.
    return QDir::temp().filePath(QStringLiteral("Mosswick-%1").arg(getuid()));
#endif
}

QString PrivateFolder::temporaryFolder()
{
    const QString usual = temporaryFolderPath();
    try {
        return ensure(usual);
    } catch (const FileSystemError &taken) {
        const QString fresh = freshFolderBeside(usual);
        consoleLine(taken.text() + QStringLiteral("; using ") + fresh);
        return fresh;
    }
}

QString PrivateFolder::freshFolderBeside(const QString &usual)
{
    // One of ours made earlier is used again: downloads share one folder, and the leftovers sweep
    // at start finds theirs. Only we can have made a folder that passes ensure().
    const QFileInfo info(usual);
    const QString pattern = info.fileName() + QStringLiteral("-??????");
    const QDir parent(info.path());
    for (const QString &name : parent.entryList({pattern}, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        try {
            return ensure(parent.filePath(name));
        } catch (const FileSystemError &) {
            // Someone else's: the next one, or a new one.
        }
    }
#ifdef Q_OS_WIN
    QTemporaryDir made(usual + QStringLiteral("-XXXXXX"));
    if (!made.isValid())
        throw FileSystemError(QStringLiteral("Cannot make a private folder beside %1: %2").arg(usual, made.errorString()));
    made.setAutoRemove(false);
    return ensure(made.path());
#else
    // A name nobody could have prepared, created owner-only in the one call.
    QByteArray name = QFile::encodeName(usual + QStringLiteral("-XXXXXX"));
    if (::mkdtemp(name.data()) == nullptr)
        throw FileSystemError(QStringLiteral("Cannot make a private folder beside %1: %2")
                                  .arg(usual, QString::fromLocal8Bit(std::strerror(errno))));
    return ensure(QFile::decodeName(name));
#endif
}

QString PrivateFolder::ensure(const QString &path)
{
    const auto refuse = [&path](const QString &why) {
        return FileSystemError(QStringLiteral("Cannot use the private folder %1: %2").arg(path, why));
    };
#ifdef Q_OS_WIN
    QDir().mkpath(path);
    const QFileInfo info(path);
    if (info.isSymLink() || info.isJunction() || info.isShortcut())
        throw refuse(QStringLiteral("it is a link"));
    if (!info.isDir())
        throw refuse(QStringLiteral("it is not a folder"));
#else
    const QByteArray native = QFile::encodeName(path);
    // One mkdir with the final mode: there is no moment at which the folder is open to others.
    if (::mkdir(native.constData(), S_IRWXU) != 0 && errno != EEXIST)
        throw refuse(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat status = {};
    if (::lstat(native.constData(), &status) != 0)
        throw refuse(QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISLNK(status.st_mode))
        throw refuse(QStringLiteral("it is a link"));
    if (!S_ISDIR(status.st_mode))
        throw refuse(QStringLiteral("it is not a folder"));
    if (status.st_uid != ::geteuid())
        throw refuse(QStringLiteral("it belongs to another user"));
    // Others who could write in it may have put anything there already.
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw refuse(QStringLiteral("others may write in it"));
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::chmod(native.constData(), S_IRWXU) != 0)
        throw refuse(QString::fromLocal8Bit(std::strerror(errno)));
#endif
    return path;
}

int PrivateFolder::removeLeftovers(const QString &folder, const QDateTime &now, std::chrono::hours maxAge)
{
    const QDateTime cutoff = now.addSecs(-std::chrono::duration_cast<std::chrono::seconds>(maxAge).count());
    int removed = 0;
    const QDir dir(folder);
    const auto old = [&cutoff](const QFileInfo &entry) { return entry.lastModified() < cutoff; };
    for (const QFileInfo &entry : dir.entryInfoList({QStringLiteral("download_*.zip")}, QDir::Files | QDir::Hidden)) {
        if (!entry.isSymLink() && old(entry) && QFile::remove(entry.filePath()))
            ++removed;
    }
    for (const QFileInfo &entry : dir.entryInfoList({QStringLiteral("update-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!entry.isSymLink() && old(entry) && QDir(entry.filePath()).removeRecursively())
            ++removed;
    }
    return removed;
}

} // namespace mosswick
