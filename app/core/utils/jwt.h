#pragma once

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

namespace mosswick {

// Reads a JWT's payload; the signature is never examined.
class Jwt
{
public:
    Jwt() = delete;

    // The payload object. Raises FormatError "Invalid token" unless there are exactly three
    // parts, and "Invalid payload" unless the second is base64url (padding optional) of a JSON object.
    static nlohmann::ordered_json decodePayload(const QString &token);
    // True when `now` is after the `exp` instant. Raises as decodePayload, and "Invalid payload"
    // when `exp` is missing or not a number.
    static bool isExpired(const QString &token, const QDateTime &now = QDateTime::currentDateTimeUtc());
};

} // namespace mosswick
