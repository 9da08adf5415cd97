/*
 * Reads single fields out of a JSON record under differing degrees of strictness. Each read starts
 * at present(), which folds absent and null into one case; then integerField() and stringField()
 * raise for a wrong type, byteCountField() falls back to 0, and textField() converts through
 * jsonTextForm().
 */
#include "record_fields.h"

#include "core/errors.h"
#include "core/utils/json_text_form.h"

#include <cstdint>

namespace mosswick::record_fields {

namespace {
// The pointer leads into map and is valid only as long as map is. A map that is not an object
// raises here, whichever reader asked.
const nlohmann::ordered_json *present(const nlohmann::ordered_json &map, const char *key)
{
    if (!map.is_object())
        throw TypeError(QStringLiteral("a record must be a JSON object, not ") + QString::fromUtf8(map.type_name()));
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return nullptr;
    return &*it;
}

[[noreturn]] void wrongType(const char *key, const nlohmann::ordered_json &value, const char *wanted)
{
    // For an id given as text this reads: type 'string' is not a subtype of type 'int' of 'id'.
    throw TypeError(QStringLiteral("type '%1' is not a subtype of type '%2' of '%3'")
                        .arg(QString::fromUtf8(value.type_name()), QString::fromUtf8(wanted), QString::fromUtf8(key)));
}
} // namespace

qint64 integerField(const nlohmann::ordered_json &map, const char *key)
{
    const auto *value = present(map, key);
    if (!value)
        return 0;
    // A fraction is refused even when whole: 3.0 raises.
    if (value->is_number_integer())
        return value->get<qint64>();
    wrongType(key, *value, "int");
}

qint64 byteCountField(const nlohmann::ordered_json &map, const char *key)
{
    const auto *value = present(map, key);
    if (!value)
        return 0;
    // Checked as unsigned first: a count beyond the signed range must not wrap into a small one.
    if (value->is_number_unsigned()) {
        const auto count = value->get<std::uint64_t>();
        // 2^40 itself is kept; 2^40 + 1 reads as 0.
        return count <= std::uint64_t(maxByteCount) ? qint64(count) : 0;
    }
    if (value->is_number_integer()) {
        const auto count = value->get<std::int64_t>();
        return count >= 0 && count <= maxByteCount ? qint64(count) : 0;
    }
    return 0;
}

QString stringField(const nlohmann::ordered_json &map, const char *key)
{
    const auto *value = present(map, key);
    if (!value)
        return QString();
    if (!value->is_string())
        wrongType(key, *value, "String");
    return QString::fromStdString(value->get<std::string>());
}

QString textField(const nlohmann::ordered_json &map, const char *key)
{
    const auto *value = present(map, key);
    return value ? jsonTextForm(*value) : QString();
}

void checkStringField(const nlohmann::ordered_json &map, const char *key)
{
    stringField(map, key);
}

} // namespace mosswick::record_fields
