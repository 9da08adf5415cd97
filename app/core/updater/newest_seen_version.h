#pragma once

#include "app_version.h"

#include <QString>

#include <optional>

namespace mosswick {

// The newest version this install has seen in a signed update description. An older description,
// even one the publisher once signed, is then a replay meant to bring back a version with known
// faults, and is refused.
class NewestSeenVersion
{
public:
    NewestSeenVersion() = delete;

    // "newest_update.json" in this user's application folder.
    static QString defaultFile();

    // Nothing when the file is missing or unreadable.
    static std::optional<AppVersion> read(const QString &file);
    // Records version unless a newer one is recorded already. A failure only costs the memory of
    // this version; it never raises.
    static void raiseTo(const QString &file, const QString &version);
};

} // namespace mosswick
