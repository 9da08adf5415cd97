#pragma once

#include "http_reply.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace mosswick {

// The API server answers {"success": true, "data": {...}}. Yields the data object, or none when
// the reply says it did not succeed or carries no data. A body that is not such an object raises
// FormatError in our own words ("the <name> reply is not JSON", "... is not a JSON object",
// "the <name> reply's data is not an object"): the parser's own text would quote the body, which
// may hold a token.
std::optional<nlohmann::ordered_json> successfulData(const HttpReply &reply, const QString &name);

// The reply for a diagnostic line: its status, then its body with every `data` member and every
// member whose name speaks of a token removed, at any depth. A body that is not JSON is only
// described (its length and type): it may carry anything. Long texts are cut.
QString redactedReply(const HttpReply &reply);

} // namespace mosswick
