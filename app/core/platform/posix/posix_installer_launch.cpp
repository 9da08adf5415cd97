#include "core/platform/sha256_digest.h"
#include "core/platform/installer_launch.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mosswick {

namespace {

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Closes the descriptor however the check ends.
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

InstallerLaunch::Outcome InstallerLaunch::launch(const ExpectedInstaller &installer)
{
    const auto refuse = [](const QString &why) { return InstallerRefused(why); };
    const QByteArray folder = QFile::encodeName(QFileInfo(installer.path).absolutePath());
    struct stat folderStatus = {};
    if (::lstat(folder.constData(), &folderStatus) != 0 || !S_ISDIR(folderStatus.st_mode)
        || folderStatus.st_uid != ::geteuid() || (folderStatus.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw refuse(QStringLiteral("its folder is not one that only this user can write"));

    // One descriptor for every check and the change of mode: the name may be pointed elsewhere
    // meanwhile, the file behind the descriptor cannot.
    Descriptor file;
    file.fd = ::open(QFile::encodeName(installer.path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (file.fd < 0)
        throw refuse(errno == ELOOP ? QStringLiteral("it is a link") : systemReason());
    struct stat status = {};
    if (::fstat(file.fd, &status) != 0)
        throw refuse(systemReason());
    if (!S_ISREG(status.st_mode))
        throw refuse(QStringLiteral("it is not a plain file"));
    if (status.st_uid != ::geteuid())
        throw refuse(QStringLiteral("it belongs to another user"));
    if (status.st_nlink != 1)
        throw refuse(QStringLiteral("it has another name"));
    if (status.st_size != installer.size)
        throw refuse(QStringLiteral("its size differs from the signed one"));
    // Read-only first: a writer that opened the file earlier can still write, which the
    // digest below sees, but no one opens it for writing by mistake afterwards.
    if (::fchmod(file.fd, S_IRUSR) != 0)
        throw refuse(systemReason());

    Sha256Digest digest;
    QByteArray buffer(1024 * 1024, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(file.fd, buffer.data(), static_cast<size_t>(buffer.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw refuse(systemReason());
        if (got == 0)
            break;
        digest.add(QByteArrayView(buffer.constData(), got));
    }
    if (QByteArray::fromHex(digest.hexResult()) != installer.sha256)
        throw refuse(QStringLiteral("its SHA-256 digest differs from the signed one"));
    return Outcome::Shown;
}

} // namespace mosswick
