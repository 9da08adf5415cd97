#pragma once

#include "core/errors.h"
#include "core/platform/trusted_folder.h"

#include <QFile>
#include <QString>

#include <memory>

namespace mosswick {

// The archive an elevated install extracts, taken so that it cannot be swapped: opened without
// following a link, it must be a plain file with one name, owned by the user who asked for the
// install (a root-only file is never read on a user's behalf). Its bytes are copied into a nameless
// file of the helper's own in the target folder while their SHA-256 is computed, and it is that
// copy which is extracted, so whatever happens to the original afterwards changes nothing.
// expectedSha256 (hexadecimal, either case) is what the application verified after the download;
// empty, nothing is compared. Raises FileSystemError, FormatError (too large for the limits), or
// ArchiveChangedError.
std::unique_ptr<QFile> takeArchive(const QString &zipPath, const TrustedFolder &target, const QString &expectedSha256);

class ArchiveChangedError : public Error
{
public:
    ArchiveChangedError()
        : Error(QStringLiteral("the archive changed after download"))
    {
    }
};

// The user on whose behalf this process runs: the caller of pkexec when pkexec started it as
// root, else the real user.
unsigned invokingUserId();

} // namespace mosswick
