/*
 * Turns a published update description into a checked UpdateDescription, or throws. fromSigned
 * first looks for a key that verifies the raw bytes and then hands those same bytes to fromJson,
 * which checks the members in turn and stops at the first bad one. Only releaseNotes may be absent
 * or of another type. fromJson checks no signature itself, so a caller that needs one must go
 * through fromSigned.
 */
#include "update_description.h"

#include "app_version.h"
#include "core/utils/untrusted_json.h"

#include <nlohmann/json.hpp>

namespace mosswick {

namespace {
QString requiredText(const nlohmann::ordered_json &object, const char *key)
{
    const auto member = object.find(key);
    if (member == object.end() || !member->is_string() || member->get<std::string>().empty())
        throw FormatError(QStringLiteral("The update description has no \"%1\"").arg(QLatin1String(key)));
    return QString::fromStdString(member->get<std::string>());
}
} // namespace

UpdateDescription UpdateDescription::fromJson(const QByteArray &json)
{
    // A refused text comes back as a discarded value, which is not an object, so the next check
    // also catches bad syntax.
    const auto document = parseUntrustedJson(json);
    if (!document.is_object())
        throw FormatError(QStringLiteral("The update description is not a JSON object"));
    UpdateDescription description;
    description.version = requiredText(document, "version");
    if (!AppVersion::parse(description.version))
        throw FormatError(QStringLiteral("The update description's version \"%1\" is not a version").arg(description.version));
    description.url = requiredText(document, "url");
    const QString hash = requiredText(document, "sha256");
    description.sha256 = QByteArray::fromHex(hash.toLatin1());
    // fromHex skips characters that are not hex digits, so the size alone proves little: 64 digits
    // with a space among them still give 32 bytes. Encoding the bytes again and comparing catches
    // that, and lower-casing lets upper-case digits pass.
    if (description.sha256.size() != 32 || description.sha256.toHex() != hash.toLower().toLatin1())
        throw FormatError(QStringLiteral("The update description's sha256 is not a SHA-256 digest"));
    if (const auto notes = document.find("releaseNotes"); notes != document.end() && notes->is_string())
        description.releaseNotes = QString::fromStdString(notes->get<std::string>());
    // The size is signed with the digest: the download stops at it, whatever the server sends.
    const auto size = document.find("size");
    // An unsigned value above the qint64 range turns negative in the conversion and is refused
    // here as well.
    if (size == document.end() || !size->is_number_integer() || size->get<qint64>() < 1)
        throw FormatError(QStringLiteral("The update description has no \"size\""));
    description.size = size->get<qint64>();
    return description;
}

UpdateDescription UpdateDescription::fromSigned(const QByteArray &json, const QByteArray &signature,
                                                const QList<Ed25519PublicKey> &keys)
{
    if (keys.isEmpty())
        throw SignatureError(QStringLiteral("this build trusts no update signing key"));
    // The decoder below aborts on any foreign character, so a line break at the end of the
    // signature text must go first.
    const QByteArray text = signature.trimmed();
    if (text.isEmpty())
        throw SignatureError(QStringLiteral("the description is not signed"));
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != Ed25519PublicKey::signatureSize)
        throw SignatureError(QStringLiteral("the description's signature is malformed"));
    const bool trusted = std::any_of(keys.cbegin(), keys.cend(),
                                     [&](const Ed25519PublicKey &key) { return key.verifies(json, *decoded); });
    if (!trusted)
        throw SignatureError(QStringLiteral("the description's signature is not by a trusted key"));
    return fromJson(json);
}

} // namespace mosswick
