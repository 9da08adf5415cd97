/*
 * Collects the public keys that update signatures are checked against. trusted() starts from the
 * list compiled into the build, decoded by fromList, and appends at most one key from a PEM file
 * if extraKeyFile names one. A bad entry or an unreadable file costs only that key and a console
 * line, so the result can be shorter than configured, or even empty.
 */
#include "update_signing_keys.h"

#include "build_settings.h"
#include "core/utils/console.h"

#include <QFile>
#include <QRegularExpression>

namespace mosswick {

namespace {
constexpr qint64 maxKeyFileSize = 16 * 1024;
} // namespace

QList<Ed25519PublicKey> UpdateSigningKeys::fromList(const QString &list, QStringList *problems)
{
    static const QRegularExpression separators(QStringLiteral("[;,\\s]+"));
    QList<Ed25519PublicKey> keys;
    for (const QString &entry : list.split(separators, Qt::SkipEmptyParts)) {
        // Characters outside Latin-1 become '?', which is not base64, so such an entry ends up
        // among the problems.
        const auto decoded = QByteArray::fromBase64Encoding(entry.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        const auto key = decoded ? Ed25519PublicKey::fromRaw(*decoded) : std::nullopt;
        if (key)
            keys.append(*key);
        else if (problems)
            problems->append(entry);
    }
    return keys;
}

QString UpdateSigningKeys::extraKeyFile()
{
    // Without the build setting the environment is not even looked at, and trusted() stops at the
    // built-in keys.
    return MOSSWICK_ENV_OVERRIDES ? qEnvironmentVariable("MOSSWICK_EXTRA_UPDATE_KEY_FILE") : QString();
}

QList<Ed25519PublicKey> UpdateSigningKeys::trusted()
{
    QStringList problems;
    QList<Ed25519PublicKey> keys = fromList(QStringLiteral(MOSSWICK_UPDATE_PUBLIC_KEYS), &problems);
    for (const QString &entry : std::as_const(problems))
        consoleLine(QStringLiteral("Update signing key of the build is not an Ed25519 key: ") + entry);

    const QString path = extraKeyFile();
    if (path.isEmpty())
        return keys;
    QFile file(path);
    // The size is checked before readAll, so that a wrongly named large file is not loaded. The
    // message tells the two failures apart by whether the file is open.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxKeyFileSize) {
        consoleLine(QStringLiteral("Extra update signing key not read: ") + path
                    + (file.isOpen() ? QStringLiteral(": too large") : QStringLiteral(": ") + file.errorString()));
        return keys;
    }
    const auto key = Ed25519PublicKey::fromPem(file.readAll());
    if (!key) {
        consoleLine(QStringLiteral("Extra update signing key not read: ") + path + QStringLiteral(": no Ed25519 public key in it"));
        return keys;
    }
    consoleLine(QStringLiteral("Trusting the extra update signing key from ") + path);
    keys.append(*key);
    return keys;
}

} // namespace mosswick
