#pragma once

#include "user.h"

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

namespace mosswick {

// The record kept under "user_data" and in the token file: a flat object whose member order is
// part of its format.
class TokenRecord
{
public:
    TokenRecord() = delete;

    // Raises FormatError when the payload carries no `user` object.
    static nlohmann::ordered_json build(const QString &accessToken, const QString &refreshToken,
                                        const nlohmann::ordered_json &payload, const QString &timestamp);
    static User userOf(const nlohmann::ordered_json &record);
    // The record as the token file keeps it: every member but the two tokens, in the same order.
    // The file is plain text on disk, readable by any program of the user; the tokens live in the
    // secure store only.
    static nlohmann::ordered_json withoutTokens(const nlohmann::ordered_json &record);
    // Local time without a zone: milliseconds always, microseconds only when not zero.
    static QString timestamp(const QDateTime &localTime, int microsecondsInMillisecond);
    static QString timestampNow();
};

} // namespace mosswick
