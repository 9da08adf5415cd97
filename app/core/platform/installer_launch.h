#pragma once

#include "core/errors.h"

#include <QByteArray>
#include <QString>

namespace mosswick {

// A downloaded installer that must not be handed over: changed since its download, or (Windows)
// without an accepted Authenticode signature.
class InstallerRefused : public Error
{
    using Error::Error;
};

// The installer as its signed description names it.
struct ExpectedInstaller
{
    QString path;
    QByteArray sha256; // 32 raw bytes
    qint64 size = -1;
};

// Hands a downloaded installer to the operating system, after checking it once more through a
// handle that nobody can use to change it between that check and the hand-over: whatever was
// verified at the download, the file may have been swapped since.
class InstallerLaunch
{
public:
    enum class Outcome { Started, Shown };

    InstallerLaunch() = delete;

    // Windows: opened without sharing write or delete, its SHA-256 computed again from that
    // handle, its Authenticode signature and signer accepted by WinVerifyTrust, and started while
    // the handle is still held: Started.
    // Elsewhere there is no installer to run: the file is checked the same way through one
    // descriptor (this user's, no link, one name, in a folder only this user can write) and
    // made read-only, to be shown to the user: Shown.
    // Raises InstallerRefused with the reason otherwise; the file is left for the caller to remove.
    static Outcome launch(const ExpectedInstaller &installer);
};

} // namespace mosswick
