#pragma once

#include "core/errors.h"
#include "ed25519_public_key.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace mosswick {

// A description whose signature does not hold: missing, malformed, or by no trusted key.
class SignatureError : public Error
{
    using Error::Error;
};

// What the web site's archive description says about the newest version of the application:
// {"version": "0.0.2+2", "releaseNotes": "...", "url": "https://.../setup.exe", "sha256": "<hex>", "size": n}
// The publisher signs the description's exact bytes; the signature is published beside it
// ("<address>.sig", base64 of the 64 bytes of an Ed25519 signature).
struct UpdateDescription
{
    QString version;
    QString releaseNotes;
    QString url;
    QByteArray sha256; // 32 raw bytes
    qint64 size = -1;  // the installer's length in bytes

    // Raises FormatError when a required member is missing or malformed.
    static UpdateDescription fromJson(const QByteArray &json);

    // The description, once signature (the text of the ".sig" file) is a trusted key's signature
    // over exactly json; raises SignatureError otherwise, before anything in json is read.
    static UpdateDescription fromSigned(const QByteArray &json, const QByteArray &signature,
                                        const QList<Ed25519PublicKey> &keys);
};

} // namespace mosswick
