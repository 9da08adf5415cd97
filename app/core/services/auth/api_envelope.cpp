/*
 * Unwraps the API server's reply envelope: a JSON object whose success is true yields its data
 * object, while a reply of the wrong shape raises FormatError.
 */
#include "api_envelope.h"

#include "core/errors.h"
#include "core/utils/untrusted_json.h"

namespace mosswick {

std::optional<nlohmann::ordered_json> successfulData(const HttpReply &reply, const QString &name)
{
    auto json = parseUntrustedJson(reply.text());
    if (json.is_discarded())
        throw FormatError(QStringLiteral("the %1 reply is not JSON").arg(name));
    if (!json.is_object())
        throw FormatError(QStringLiteral("the %1 reply is not a JSON object").arg(name));
    const auto success = json.find("success");
    const auto data = json.find("data");
    // A refusal such as {"success": false} is a valid answer, so it gives no value instead of
    // raising; a missing or null data counts the same.
    if (success == json.end() || *success != true || data == json.end() || data->is_null())
        return std::nullopt;
    if (!data->is_object())
        throw FormatError(QStringLiteral("the %1 reply's data is not an object").arg(name));
    return std::move(*data);
}

} // namespace mosswick
