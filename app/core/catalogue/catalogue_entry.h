#pragma once

#include "core/record/item_kind.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

namespace mosswick {

// One record of the catalogue, plugin or pack alike: what the services read and a card shows.
struct CatalogueEntry
{
    qint64 id = 0;
    QString title;
    QString version;
    // The address of the item's zip archive.
    QString linkDownload;
    // A pack's banner picture: a path on the image host or an absolute address. A plugin has none.
    QString bannerImage;
    // The archive's SHA-256 when the catalogue states one (optional), else empty.
    QString sha256;
    // The archive's size in bytes as the catalogue states it; 0 when unknown.
    qint64 size = 0;
    // The item's description as the catalogue states it.
    QString imageDesc;

    bool operator==(const CatalogueEntry &) const = default;

    // A plugin or a pack record (kind: ItemKind::Plugin or ItemKind::Pack; a pack's record also
    // carries its banner). Throws TypeError for an `id` that is not an integer, or a
    // `title`/`type` that is not a string.
    static CatalogueEntry fromJson(const nlohmann::ordered_json &map, ItemKind::Value kind);
};

// The names the services give the records of each list.
using Plugin = CatalogueEntry;
using Pack = CatalogueEntry;
using CatalogueEntries = QList<CatalogueEntry>;

} // namespace mosswick
