#pragma once

#include <QString>
#include <QStringList>

namespace mosswick {

// Which operating system's path rules a value is built with. The Windows rules are kept literal
// so that they can be checked on any machine; at run time the native style is used.
enum class PathStyle { Windows, Posix };

constexpr PathStyle nativePathStyle()
{
#ifdef _WIN32
    return PathStyle::Windows;
#else
    return PathStyle::Posix;
#endif
}

inline QChar separatorOf(PathStyle style)
{
    return style == PathStyle::Windows ? QLatin1Char('\\') : QLatin1Char('/');
}

// Whether c separates the pieces of a path: "/" always, and "\\" too under the Windows rules.
inline bool isSeparator(QChar c, PathStyle style)
{
    return c == QLatin1Char('/') || (style == PathStyle::Windows && c == QLatin1Char('\\'));
}

// Joins path pieces with the style's separator. Empty pieces are skipped and no separator is
// doubled when a piece already ends with one.
QString joinPath(PathStyle style, const QStringList &parts);

} // namespace mosswick
