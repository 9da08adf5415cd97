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

    bool operator==(const CatalogueEntry &) const = default;

    static CatalogueEntry fromPlugin(const Plugin &plugin)
    {
        return {plugin.id(), plugin.title(), plugin.version(), plugin.linkDownload(), {}, plugin.sha256()};
    }
    static CatalogueEntry fromPack(const Pack &pack)
    {
        return {pack.id(), pack.title(), pack.version(), pack.linkDownload(), pack.bannerImage(), pack.sha256()};
    }
};

using CatalogueEntries = QList<CatalogueEntry>;

} // namespace mosswick
