#pragma once

#include "ed25519_public_key.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace mosswick {

// The publisher's keys whose signature an update description must carry. Several may be trusted
// at once, so that a new key can be published before the old one is retired.
class UpdateSigningKeys
{
public:
    UpdateSigningKeys() = delete;

    // The keys built in (MOSSWICK_UPDATE_PUBLIC_KEYS) and, in development and test builds only,
    // the PEM public key in the file MOSSWICK_EXTRA_UPDATE_KEY_FILE, like the extra certificate
    // authorities. A key that cannot be read is left out with a console line saying why.
    static QList<Ed25519PublicKey> trusted();

    // Keys as the build lists them: base64 of the 32 raw bytes each, separated by ';', ',' or
    // blanks. Entries that are no key are left out and named in problems.
    static QList<Ed25519PublicKey> fromList(const QString &list, QStringList *problems = nullptr);

    // The file of the extra key; empty in a release build or when none is named.
    static QString extraKeyFile();
};

} // namespace mosswick
