/*
 * Extracts the middle part of a token and reads its expiry time. isExpired goes through
 * decodePayload, so a malformed token raises there before any time is compared.
 */
#include "jwt.h"

#include "core/errors.h"
#include "core/utils/untrusted_json.h"

namespace mosswick {

nlohmann::ordered_json Jwt::decodePayload(const QString &token)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3)
        throw FormatError(QStringLiteral("Invalid token"));

    QByteArray encoded = parts.at(1).toLatin1();
    // Four base64 characters carry three bytes, so one character left over can never form a byte.
    if (encoded.size() % 4 == 1 || parts.at(1).size() != encoded.size())
        throw FormatError(QStringLiteral("Invalid payload"));
    // Restores the optional padding: 6 characters get two '=', 7 get one.
    while (encoded.size() % 4 != 0)
        encoded.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(
        encoded, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw FormatError(QStringLiteral("Invalid payload"));

    auto payload = parseUntrustedJson(decoded.decoded);
    if (payload.is_discarded() || !payload.is_object())
        throw FormatError(QStringLiteral("Invalid payload"));
    return payload;
}

bool Jwt::isExpired(const QString &token, const QDateTime &now)
{
    const auto payload = decodePayload(token);
    const auto exp = payload.find("exp");
    if (exp == payload.end() || !exp->is_number())
        throw FormatError(QStringLiteral("Invalid payload"));
    const double seconds = exp->get<double>();
    const double nowSeconds = static_cast<double>(now.toMSecsSinceEpoch()) / 1000.0;
    // The instant itself still counts as valid: with exp 100, a time of 100.000 is not expired and
    // 100.001 is.
    return nowSeconds > seconds;
}

} // namespace mosswick
