/*
 * Checks a folder path piece by piece from the root and yields a TrustedFolder only when the whole
 * chain passes. On POSIX walk() does the work for both open() and refusal(): it holds each folder
 * open while it checks it and reaches the next piece through that descriptor, and the last
 * descriptor passes to the object, which closes it. On Windows refusal() looks at the path's form
 * and links, open() calls it before and after making pieces, and no handle is kept.
 */
#include "trusted_folder.h"

#include "core/errors.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <utility>

#ifdef _WIN32
#include "core/platform/linked_path.h"
#include "win32/system_folders.h"

#include <QFileInfo>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace mosswick {

// With owner 0, mode 0775 passes for group 0 but fails for group 1000, and 0757 fails for any
// group. Only the write bits count, so a folder that others may read still passes.
bool TrustedFolder::isOwnersOnly(unsigned ownerId, unsigned groupId, unsigned mode, unsigned userId)
{
    constexpr unsigned groupWrite = 0020;
    constexpr unsigned othersWrite = 0002;
    if (ownerId != 0 && ownerId != userId)
        return false;
    if (mode & othersWrite)
        return false;
    // The administrators' group may write; any other group is other users.
    return !(mode & groupWrite) || groupId == 0;
}

TrustedFolder::TrustedFolder(QString path, int handle)
    : m_path(std::move(path))
    , m_handle(handle)
{
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
TrustedFolder::TrustedFolder(TrustedFolder &&other) noexcept
    : m_path(std::move(other.m_path))
    , m_handle(std::exchange(other.m_handle, -1))
{
}

TrustedFolder &TrustedFolder::operator=(TrustedFolder &&other) noexcept
{
    // Without this test a self-move would close the descriptor and then keep its number.
    if (this != &other) {
#ifndef _WIN32
        if (m_handle >= 0)
            ::close(m_handle);
#endif
        m_path = std::move(other.m_path);
        m_handle = std::exchange(other.m_handle, -1);
    }
    return *this;
}

TrustedFolder::~TrustedFolder()
{
#ifndef _WIN32
    if (m_handle >= 0)
        ::close(m_handle);
#endif
}

#ifndef _WIN32

namespace {

// Either an open descriptor that the caller must close or take over, or -1 with the reason in
// refusal.
struct Walk
{
    int handle = -1;
    QString refusal;
};

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Walks down from "/" without following links; a missing piece is made (when allowed) by the
// folder that was just checked, so nothing else can slip in between.
Walk walk(const QString &path, bool create)
{
    Walk result;
    if (!path.startsWith(QLatin1Char('/'))) {
        result.refusal = QStringLiteral("it is not an absolute path");
        return result;
    }
    // Empty parts are dropped, so "//srv//data/" is walked as "srv", "data".
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        // A ".." would leave the chain that was checked. All pieces are tested before anything is
        // opened or made.
        if (piece == QLatin1String(".") || piece == QLatin1String("..")) {
            result.refusal = QStringLiteral("it has a \".\" or \"..\" piece");
            return result;
        }
    }
    const unsigned user = ::geteuid();
    int folder = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QString walked = QStringLiteral("/");
    // The reason is a finished text before this runs, so close() cannot disturb the errno it was
    // built from.
    auto refuse = [&](const QString &reason) {
        if (folder >= 0)
            ::close(folder);
        result.refusal = reason;
        return result;
    };
    // Runs once more than there are pieces. For "/opt/app", turn 0 checks "/" and opens "opt",
    // turn 1 checks "/opt" and opens "app", and turn 2 checks "/opt/app" and stops. So a folder
    // passes before anything in it is made or opened.
    for (qsizetype i = 0;; ++i) {
        struct stat status {};
        if (folder < 0 || ::fstat(folder, &status) != 0)
            return refuse(QStringLiteral("%1 cannot be opened: %2").arg(walked, systemError(errno)));
        const bool last = i == pieces.size();
        // A sticky folder on the way (such as /tmp) may be open to all: its entries stay their owners'.
        const bool sticky = !last && (status.st_mode & S_ISVTX);
        // The exception is for folders on the way only: /tmp with mode 1777 passes as a parent but
        // is refused as the last piece.
        if (!sticky && !TrustedFolder::isOwnersOnly(status.st_uid, status.st_gid, status.st_mode, user))
            return refuse(QStringLiteral("%1 can be changed by another user").arg(walked));
        // The sticky bit does not bind the folder's owner, who can still rename or remove any
        // entry, so the owner must be root or this user.
        if (sticky && status.st_uid != 0 && status.st_uid != user)
            return refuse(QStringLiteral("%1 can be changed by another user").arg(walked));
        if (last)
            break;
        const QByteArray name = QFile::encodeName(pieces.at(i));
        walked = walked.endsWith(QLatin1Char('/')) ? walked + pieces.at(i) : walked + QLatin1Char('/') + pieces.at(i);
        // EEXIST is no failure: the piece may be there already, and the open below decides whether
        // it is a real folder.
        if (create && ::mkdirat(folder, name.constData(), 0755) != 0 && errno != EEXIST)
            return refuse(QStringLiteral("%1 cannot be made: %2").arg(walked, systemError(errno)));
        // Opened relative to the checked descriptor, so renaming a parent meanwhile cannot lead
        // elsewhere. O_NOFOLLOW makes a link fail instead of being followed.
        const int next = ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // Saved because fstatat() may overwrite errno. The link test comes before ENOTDIR,
            // since opening a link with these flags can report that code too.
            const int code = errno;
            struct stat linkStatus {};
            if (::fstatat(folder, name.constData(), &linkStatus, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(linkStatus.st_mode))
                return refuse(QStringLiteral("the piece %1 is a link").arg(walked));
            if (code == ENOTDIR)
                return refuse(QStringLiteral("%1 is not a folder").arg(walked));
            return refuse(QStringLiteral("%1 cannot be opened: %2").arg(walked, systemError(code)));
        }
        ::close(folder);
        folder = next;
    }
    result.handle = folder;
    return result;
}

} // namespace

TrustedFolder TrustedFolder::open(const QString &path, bool create)
{
    Walk result = walk(path, create);
    if (result.handle < 0)
        throw FileSystemError(result.refusal);
    return TrustedFolder(path, result.handle);
}

// Walks without making anything, so a missing piece is a reason here even though open() with
// create would make it.
std::optional<QString> TrustedFolder::refusal(const QString &path)
{
    Walk result = walk(path, false);
    if (result.handle < 0)
        return result.refusal;
    ::close(result.handle);
    return std::nullopt;
}

#else

// Windows: the folders handed to this code lie below the system's known folders. No piece may be
// a reparse point; a piece that is missing is made with access for administrators only, and one
// that someone else made first (a user may make folders in ProgramData) is refused.
TrustedFolder TrustedFolder::open(const QString &path, bool create)
{
    // Checked before anything is made, so that no folder is created through a link.
    if (const auto reason = refusal(path))
        throw FileSystemError(*reason);
    if (create) {
        const QStringList pieces = QDir::toNativeSeparators(path).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
        QString walked;
        for (const QString &piece : pieces) {
            // For "C:\ProgramData\x" this gives "C:", which is skipped, then "C:\ProgramData",
            // then the full path.
            walked = walked.isEmpty() ? piece : walked + QLatin1Char('\\') + piece;
            if (walked.size() <= 2) // the drive
                continue;
            const std::string failure = win32::makeAdministratorsFolder(walked.toStdString());
            if (!failure.empty())
                throw FileSystemError(QStringLiteral("%1: %2").arg(walked, QString::fromStdString(failure)));
        }
    }
    // Checked again because a piece may have been added or changed since the first check.
    if (const auto reason = refusal(path))
        throw FileSystemError(*reason);
    if (!QFileInfo(path).isDir())
        throw FileSystemError(QStringLiteral("%1 is not a folder").arg(path));
    return TrustedFolder(path, -1);
}

// Covers only the path's form and its links; open() itself tests whether the path is a folder.
std::optional<QString> TrustedFolder::refusal(const QString &path)
{
    if (!QDir::isAbsolutePath(path))
        return QStringLiteral("it is not an absolute path");
    if (const std::optional<QString> linked = firstLinkedPiece(path))
        return QStringLiteral("the piece %1 is a link").arg(*linked);
    return std::nullopt;
}

#endif

} // namespace mosswick
