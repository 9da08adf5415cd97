/*
 * Reads version text into four numbers and writes them back; the comparison operator in the header
 * orders what parse returns.
 */
#include "app_version.h"

#include <QRegularExpression>

namespace mosswick {

std::optional<AppVersion> AppVersion::parse(const QString &text)
{
    // Nine digits at most keep each number within int: 999999999 is below 2147483647.
    static const QRegularExpression pattern(QStringLiteral(R"(^(\d{1,9})\.(\d{1,9})\.(\d{1,9})(?:\+(\d{1,9}))?$)"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    AppVersion version;
    version.major = match.captured(1).toInt();
    version.minor = match.captured(2).toInt();
    version.patch = match.captured(3).toInt();
    // An absent build part captures as empty, so "1.2.3" equals "1.2.3+0".
    version.build = match.captured(4).isEmpty() ? 0 : match.captured(4).toInt();
    return version;
}

QString AppVersion::toString() const
{
    return QStringLiteral("%1.%2.%3+%4").arg(major).arg(minor).arg(patch).arg(build);
}

} // namespace mosswick
