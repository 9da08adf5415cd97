/*
 * Builds a path text piece by piece without touching the file system.
 */
#include "path_style.h"

namespace mosswick {

QString joinPath(PathStyle style, const QStringList &parts)
{
    QString joined;
    for (const QString &part : parts) {
        if (part.isEmpty())
            continue;
        // Under the Posix rules a backslash is an ordinary character, so "a\" and "b" still get a
        // '/' between them.
        const bool endsWithSeparator =
            joined.endsWith(QLatin1Char('/')) || (style == PathStyle::Windows && joined.endsWith(QLatin1Char('\\')));
        if (!joined.isEmpty() && !endsWithSeparator)
            joined += separatorOf(style);
        joined += part;
    }
    return joined;
}

} // namespace mosswick
