/*
 * Turns an API reply into its data object or into a line fit for a diagnostic. Both paths parse
 * the body with parseUntrustedJson and treat a discarded result as not JSON. One then checks the
 * envelope and hands out the data; the other copies the tree without its secret members and prints
 * the copy.
 */
#include "api_envelope.h"

#include "core/errors.h"
#include "core/utils/untrusted_json.h"

namespace mosswick {

namespace {
constexpr int maxRedactionDepth = 16;
constexpr qsizetype maxDiagnosticLength = 1000;

// Compares in lower case: "accessToken" and "token_type" match by containing "token", but "code"
// must be the whole name, so "error_code" stays readable.
bool isSecretKey(const std::string &key)
{
    const QString name = QString::fromStdString(key).toLower();
    return name == QLatin1String("data") || name.contains(QLatin1String("token")) || name == QLatin1String("code");
}

nlohmann::ordered_json redacted(const nlohmann::ordered_json &value, int depth)
{
    // Bounds the recursion: containers at depths 0 to 15 are walked, one at 16 becomes this text,
    // and plain values there are still kept.
    if (depth >= maxRedactionDepth && value.is_structured())
        return "(nested too deep)";
    if (value.is_object()) {
        nlohmann::ordered_json kept = nlohmann::ordered_json::object();
        for (const auto &item : value.items()) {
            if (!isSecretKey(item.key()))
                kept[item.key()] = redacted(item.value(), depth + 1);
        }
        return kept;
    }
    if (value.is_array()) {
        nlohmann::ordered_json kept = nlohmann::ordered_json::array();
        for (const auto &element : value)
            kept.push_back(redacted(element, depth + 1));
        return kept;
    }
    return value;
}
} // namespace

QString redactedReply(const HttpReply &reply)
{
    QString body;
    const auto json = parseUntrustedJson(reply.text());
    if (json.is_discarded()) {
        body = QStringLiteral("(%1 bytes of %2)")
                   .arg(reply.body.size())
                   .arg(reply.contentType.isEmpty() ? QStringLiteral("an unnamed type") : reply.contentType);
    } else {
        // Without the replace handler, dump throws on invalid UTF-8; here such bytes become
        // U+FFFD.
        body = QString::fromStdString(redacted(json, 0).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    }
    if (body.size() > maxDiagnosticLength)
        body = body.left(maxDiagnosticLength) + QStringLiteral("…");
    return QString::number(reply.status) + QLatin1Char(' ') + body;
}

std::optional<nlohmann::ordered_json> successfulData(const HttpReply &reply, const QString &name)
{
    auto json = parseUntrustedJson(reply.text());
    if (json.is_discarded())
        throw FormatError(QStringLiteral("the %1 reply is not JSON").arg(name));
    if (!json.is_object())
        throw FormatError(QStringLiteral("the %1 reply is not a JSON object").arg(name));
    const auto success = json.find("success");
    const auto data = json.find("data");
    // Only the boolean true counts, not 1 or "true". This comes before the type check, so a failed
    // reply with a text as data yields none instead of raising.
    if (success == json.end() || *success != true || data == json.end() || data->is_null())
        return std::nullopt;
    if (!data->is_object())
        throw FormatError(QStringLiteral("the %1 reply's data is not an object").arg(name));
    return std::move(*data);
}

} // namespace mosswick
