#pragma once

#include <QObject>
#include <QString>

namespace mosswick {

// The kinds of catalogue item, from the installed-items record up to QML (where the module
// names them ItemKind.Plugin and ItemKind.Pack).
struct ItemKind
{
    Q_GADGET

public:
    // None: a section or control not told yet which kind it holds.
    enum Value { None, Plugin, Pack };
    Q_ENUM(Value)

    // The kind as the installed-items record and the services spell it: "plugin", "pack" (or empty).
    static QString recordName(Value kind);
    // The kind a record spells; None for any other text.
    static Value fromRecordName(const QString &name);
};

inline QString ItemKind::recordName(Value kind)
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

inline ItemKind::Value ItemKind::fromRecordName(const QString &name)
{
    if (name == recordName(Plugin))
        return Plugin;
    if (name == recordName(Pack))
        return Pack;
    return None;
}

} // namespace mosswick
