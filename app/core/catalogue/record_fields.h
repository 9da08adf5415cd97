#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace mosswick::record_fields {

// Readers shared by the catalogue records; absent and null read as the empty value.
qint64 integerField(const nlohmann::ordered_json &map, const char *key);
QString stringField(const nlohmann::ordered_json &map, const char *key);
QString textField(const nlohmann::ordered_json &map, const char *key);
// A byte count that outside input states: a non-negative integer up to maxByteCount. Anything
// else (absent, null, text, a fraction, negative, larger) reads as 0, which means unknown; it
// never raises, so a bad count costs only the count.
constexpr qint64 maxByteCount = qint64(1) << 40; // 1 TiB
qint64 byteCountField(const nlohmann::ordered_json &map, const char *key);
// A field that must be a string when present, but whose value is not kept.
void checkStringField(const nlohmann::ordered_json &map, const char *key);

} // namespace mosswick::record_fields
