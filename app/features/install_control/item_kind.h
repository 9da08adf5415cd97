#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace mosswick {

// The kinds of catalogue item. QML names them ItemKind.Plugin and ItemKind.Pack.
namespace ItemKind {
Q_NAMESPACE
QML_ELEMENT

// None: a section or control not told yet which kind it holds.
enum Value { None, Plugin, Pack };
Q_ENUM_NS(Value)

// The kind as the installed-items record and the services spell it: "plugin", "pack" (or empty).
inline QString recordName(Value kind)
{
    switch (kind) {
    case Plugin:
        return QStringLiteral("plugin");
    case Pack:
        return QStringLiteral("pack");
    case None:
        break;
    }
    return {};
}

} // namespace ItemKind

} // namespace mosswick
