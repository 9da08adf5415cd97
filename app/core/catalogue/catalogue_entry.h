#pragma once

#include "pack.h"
#include "plugin.h"

#include <QList>
#include <QString>

namespace mosswick {

// What a card needs of one catalogue record, plugin or pack alike.
struct CatalogueEntry
{
    qint64 id = 0;
    QString title;
    QString version;
    QString linkDownload;
    QString bannerImage;
    QString sha256;
    // The archive's size in bytes; 0 when the catalogue states none.
    qint64 size = 0;
    // The item's description; only packs have one to show.
    QString imageDesc;

    bool operator==(const CatalogueEntry &) const = default;

    static CatalogueEntry fromPlugin(const Plugin &plugin)
    {
        return {plugin.id(), plugin.title(), plugin.version(), plugin.linkDownload(), {}, plugin.sha256(),
                plugin.size(), {}};
    }
    static CatalogueEntry fromPack(const Pack &pack)
    {
        return {pack.id(), pack.title(), pack.version(), pack.linkDownload(), pack.bannerImage(), pack.sha256(),
                pack.size(), pack.imageDesc()};
    }
};

using CatalogueEntries = QList<CatalogueEntry>;

} // namespace mosswick
