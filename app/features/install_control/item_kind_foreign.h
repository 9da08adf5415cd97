#pragma once

#include "core/record/item_kind.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace mosswick {

// Makes the core's item kinds known to QML as ItemKind.Plugin and ItemKind.Pack.
namespace ItemKindForeign {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(mosswick::ItemKind)
QML_NAMED_ELEMENT(ItemKind)
} // namespace ItemKindForeign

} // namespace mosswick
