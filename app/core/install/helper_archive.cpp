#include "helper_archive.h"

#include "core/platform/sha256_digest.h"
#include "extraction_limits.h"
#include "staged_install.h"

#include <QRandomGenerator>
#include <QStorageInfo>

#ifdef _WIN32
#include "core/platform/linked_path.h"

#include <QTemporaryFile>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace mosswick {

namespace {

constexpr qint64 copyBlock = 1024 * 1024;

QString cannotRead(const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot read the archive %1: %2").arg(path, reason);
}

void checkBudget(qint64 size, const TrustedFolder &target)
{
    // The copy is held to what an extraction may write, so a huge file cannot fill the disk either.
    if (const auto refusal = budgetRefusal(quint64(qMax<qint64>(0, size)),
                                           QStorageInfo(target.path()).bytesAvailable(), ExtractionLimits::defaults()))
        throw FormatError(*refusal);
}

void checkDigestText(const QString &expectedSha256)
{
    if (!expectedSha256.isEmpty() && !Sha256Digest::isDigestText(expectedSha256))
        throw FormatError(QStringLiteral("%1 is not a SHA-256 digest").arg(expectedSha256));
}

// Copies source into copy, hashing what is written, and holds the digest to the expected one (when
// given); both are open. No more than size bytes are copied, the size the budget was checked for:
// a file that grows meanwhile is one that changed. The copy is left at its start.
void copyVerified(QFile &source, QFile &copy, qint64 size, const QString &zipPath, const QString &expectedSha256)
{
    Sha256Digest digest;
    QByteArray block(copyBlock, Qt::Uninitialized);
    qint64 copied = 0;
    for (;;) {
        const qint64 read = source.read(block.data(), qMin<qint64>(block.size(), size - copied + 1));
        if (read < 0)
            throw FileSystemError(cannotRead(zipPath, source.errorString()));
        if (read == 0)
            break;
        copied += read;
        if (copied > size)
            throw ArchiveChangedError();
        digest.add(QByteArrayView(block.constData(), read));
        if (copy.write(block.constData(), read) != read)
            throw FileSystemError(QStringLiteral("Cannot copy the archive %1: %2").arg(zipPath, copy.errorString()));
    }
    if (!copy.flush() || !copy.seek(0))
        throw FileSystemError(QStringLiteral("Cannot copy the archive %1: %2").arg(zipPath, copy.errorString()));
    if (!expectedSha256.isEmpty() && digest.hexResult() != expectedSha256.toLower().toLatin1())
        throw ArchiveChangedError();
}

} // namespace

#ifndef _WIN32

unsigned invokingUserId()
{
    const uid_t real = ::getuid();
    if (real != 0 || ::geteuid() != 0)
        return real;
    // pkexec starts its program as root with a clean environment of its own, naming its caller.
    bool ok = false;
    const uint caller = qEnvironmentVariable("PKEXEC_UID").toUInt(&ok);
    return ok ? caller : 0;
}

std::unique_ptr<QFile> takeArchive(const QString &zipPath, const TrustedFolder &target, const QString &expectedSha256)
{
    checkDigestText(expectedSha256);
    // O_NONBLOCK: a planted FIFO must not hold the helper; the file type is checked right after.
    const int source =
        ::open(QFile::encodeName(zipPath).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (source < 0) {
        const int code = errno;
        throw FileSystemError(cannotRead(zipPath, code == ELOOP ? QStringLiteral("it is a link")
                                                                : QString::fromLocal8Bit(std::strerror(code))));
    }
    QFile sourceFile;
    if (!sourceFile.open(source, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(source);
        throw FileSystemError(cannotRead(zipPath, sourceFile.errorString()));
    }
    struct stat status {};
    if (::fstat(source, &status) != 0)
        throw FileSystemError(cannotRead(zipPath, QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISREG(status.st_mode))
        throw FileSystemError(cannotRead(zipPath, QStringLiteral("it is not a plain file")));
    if (status.st_nlink != 1)
        throw FileSystemError(cannotRead(zipPath, QStringLiteral("it has other names (a hard link)")));
    const unsigned caller = invokingUserId();
    if (caller != 0 && status.st_uid != caller)
        throw FileSystemError(cannotRead(zipPath, QStringLiteral("it does not belong to the user who asked for the install")));
    ::fcntl(source, F_SETFL, 0);
    checkBudget(status.st_size, target);

    // A nameless file: made under a name only this process knows, in a folder only administrators
    // can write, and unlinked at once, so nothing is left behind whatever happens to the helper.
    const QByteArray name = (StagedInstall::stagingPrefix() + QStringLiteral("archive-") +
                             QString::number(QRandomGenerator::system()->generate64(), 16))
                                .toUtf8();
    const int copy = ::openat(target.handle(), name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (copy < 0)
        throw FileSystemError(QStringLiteral("Cannot copy the archive %1: %2")
                                  .arg(zipPath, QString::fromLocal8Bit(std::strerror(errno))));
    ::unlinkat(target.handle(), name.constData(), 0);
    auto copyFile = std::make_unique<QFile>();
    if (!copyFile->open(copy, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(copy);
        throw FileSystemError(QStringLiteral("Cannot copy the archive %1: %2").arg(zipPath, copyFile->errorString()));
    }
    copyVerified(sourceFile, *copyFile, status.st_size, zipPath, expectedSha256);
    return copyFile;
}

#else

unsigned invokingUserId()
{
    return 0;
}

std::unique_ptr<QFile> takeArchive(const QString &zipPath, const TrustedFolder &target, const QString &expectedSha256)
{
    checkDigestText(expectedSha256);
    if (const std::optional<QString> linked = firstLinkedPiece(zipPath))
        throw FileSystemError(cannotRead(zipPath, QStringLiteral("%1 is a link").arg(*linked)));
    QFile sourceFile(zipPath);
    if (!sourceFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw FileSystemError(cannotRead(zipPath, sourceFile.errorString()));
    const qint64 size = sourceFile.size();
    checkBudget(size, target);
    auto copyFile = std::make_unique<QTemporaryFile>(target.path() + QLatin1Char('/') + StagedInstall::stagingPrefix() +
                                                     QStringLiteral("archive-XXXXXX"));
    if (!copyFile->open())
        throw FileSystemError(QStringLiteral("Cannot copy the archive %1: %2").arg(zipPath, copyFile->errorString()));
    copyVerified(sourceFile, *copyFile, size, zipPath, expectedSha256);
    return copyFile;
}

#endif

} // namespace mosswick
