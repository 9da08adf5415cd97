/*
 * Fills one entry field by field through the record_fields readers, the first TypeError ending the
 * read with nothing returned.
 */
#include "catalogue_entry.h"

#include "record_fields.h"

namespace mosswick {

CatalogueEntry CatalogueEntry::fromJson(const nlohmann::ordered_json &map, ItemKind::Value kind)
{
    using namespace record_fields;
    CatalogueEntry entry;
    entry.id = integerField(map, "id");
    entry.title = stringField(map, "title");
    // A plugin's bannerImage stays empty even when its record carries one.
    if (kind == ItemKind::Pack)
        entry.bannerImage = textField(map, "bannerImage");
    entry.imageDesc = textField(map, "imageDesc");
    entry.version = textField(map, "version");
    entry.linkDownload = textField(map, "linkDownload");
    entry.sha256 = textField(map, "sha256");
    entry.size = byteCountField(map, "size");
    checkStringField(map, "type");
    return entry;
}

} // namespace mosswick
