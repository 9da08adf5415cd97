/*
 * Fills a plugin from its JSON record; id and title are type-checked, while the other texts pass
 * through jsonTextForm().
 */
#include "plugin.h"

#include "record_fields.h"

namespace mosswick {

Plugin Plugin::fromJson(const nlohmann::ordered_json &map)
{
    using namespace record_fields;
    Plugin plugin;
    plugin.m_id = integerField(map, "id");
    plugin.m_title = stringField(map, "title");
    plugin.m_imageDesc = textField(map, "imageDesc");
    plugin.m_linkDownload = textField(map, "linkDownload");
    plugin.m_version = textField(map, "version");
    plugin.m_sha256 = textField(map, "sha256");
    plugin.m_size = byteCountField(map, "size");
    // Last, yet a type that is not text still discards the whole plugin.
    checkStringField(map, "type");
    return plugin;
}

} // namespace mosswick
