/*
 * Turns one JSON value into display text, choosing the form by the value's stored type. Scalars
 * are converted directly, fractions go through doubleText, and arrays and objects fall through to
 * their JSON text.
 */
#include "json_text_form.h"

#include <QByteArray>

#include <cmath>
#include <cstdio>

namespace mosswick {

namespace {
QString doubleText(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    // Shortest text that reads back as the same double, then make sure it shows a fraction.
    char buffer[64];
    // 17 significant digits are enough to restore any double, so the loop ends with an exact text
    // at the latest there. 0.1 already stops at precision 1, 0.25 at precision 2.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
        if (std::strtod(buffer, nullptr) == value)
            break;
    }
    QString text = QString::fromLatin1(buffer);
    // "%g" drops a zero fraction: 2.0 arrives here as "2" and leaves as "2.0".
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))
        && !text.contains(QLatin1Char('n')) && !text.contains(QLatin1Char('i')))
        text += QStringLiteral(".0");
    return text;
}
} // namespace

QString jsonTextForm(const nlohmann::ordered_json &value)
{
    switch (value.type()) {
    case nlohmann::ordered_json::value_t::null:
        return QString();
    case nlohmann::ordered_json::value_t::string:
        return QString::fromStdString(value.get<std::string>());
    case nlohmann::ordered_json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case nlohmann::ordered_json::value_t::number_integer:
        return QString::number(value.get<qint64>());
    // The parser stores integers without a minus sign as unsigned, and those above the qint64
    // range would lose their value in the case above.
    case nlohmann::ordered_json::value_t::number_unsigned:
        return QString::number(value.get<quint64>());
    case nlohmann::ordered_json::value_t::number_float:
        return doubleText(value.get<double>());
    default:
        return QString::fromStdString(value.dump());
    }
}

} // namespace mosswick
