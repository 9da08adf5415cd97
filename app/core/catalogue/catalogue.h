#pragma once

#include "catalogue_entry.h"

#include <QList>

namespace mosswick {

// The catalogue as one load yields it; all three lists are always there, maybe empty.
struct Catalogue
{
    QList<Plugin> plugins;
    QList<Pack> packs;
    QList<Pack> inhousePacks;

    bool isEmpty() const { return plugins.isEmpty() && packs.isEmpty() && inhousePacks.isEmpty(); }
};

} // namespace mosswick
