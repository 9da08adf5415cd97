#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace mosswick {

// Text form of a catalogue value: strings unchanged, integers as digits, numbers with a fraction
// with at least one fractional digit (2.0 stays "2.0"), booleans as words, null as "".
QString jsonTextForm(const nlohmann::ordered_json &value);

} // namespace mosswick
