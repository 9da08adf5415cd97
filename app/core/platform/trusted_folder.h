#pragma once

#include <QString>

#include <optional>

namespace mosswick {

// A folder that code running with rights may write into: every piece from the root down is a real
// folder (no symbolic link, junction or other reparse point) that no one but an administrator or
// this process's own user can change. A folder writable by others counts only when it is sticky
// (as /tmp is): there nobody may rename or remove another user's entries, and the next piece must
// itself pass. Once the whole chain passes, nobody without rights can swap a piece of it, so the
// paths below it stay what they were when they were checked.
//
// POSIX: the folder stays open for the object's life, and files are opened relative to it.
class TrustedFolder
{
public:
    // Opens the folder (making the missing pieces when create is set, mode 0755) or raises
    // FileSystemError with the reason: "the piece P is a link", "P can be changed by another user",
    // "P is not a folder".
    static TrustedFolder open(const QString &path, bool create);
    // The reason open() would refuse, without making anything; nothing when it would open.
    static std::optional<QString> refusal(const QString &path);

    TrustedFolder(TrustedFolder &&other) noexcept;
    TrustedFolder &operator=(TrustedFolder &&other) noexcept;
    ~TrustedFolder();
    TrustedFolder(const TrustedFolder &) = delete;
    TrustedFolder &operator=(const TrustedFolder &) = delete;

    const QString &path() const { return m_path; }
    // The open folder (POSIX file descriptor; -1 on Windows).
    int handle() const { return m_handle; }

    // Whether a folder's owner and mode leave it to administrators and the given user. Pure, so that
    // the rule is checked on any machine.
    static bool isOwnersOnly(unsigned ownerId, unsigned groupId, unsigned mode, unsigned userId);

private:
    TrustedFolder(QString path, int handle);
    QString m_path;
    int m_handle = -1;
};

} // namespace mosswick
