/*
 * Fills a pack from its JSON record through the record_fields readers, so absent or null fields
 * come out empty or zero.
 */
#include "pack.h"

#include "record_fields.h"

namespace mosswick {

Pack Pack::fromJson(const nlohmann::ordered_json &map)
{
    using namespace record_fields;
    Pack pack;
    pack.m_id = integerField(map, "id");
    pack.m_title = stringField(map, "title");
    pack.m_bannerImage = textField(map, "bannerImage");
    pack.m_imageDesc = textField(map, "imageDesc");
    pack.m_version = textField(map, "version");
    pack.m_linkDownload = textField(map, "linkDownload");
    pack.m_sha256 = textField(map, "sha256");
    pack.m_size = byteCountField(map, "size");
    // Called only for its TypeError; the value is dropped.
    checkStringField(map, "type");
    return pack;
}

} // namespace mosswick
