// The conversion of the catalogue reply into records: no waits and no network, so that it runs
// on a worker and in the fuzzers.
#include "core/auth/data_service.h"

#include "core/errors.h"
#include "core/net/api_envelope.h"
#include "core/utils/console.h"

namespace mosswick {

namespace {
CatalogueEntries recordsOf(const nlohmann::ordered_json &data, const char *key, ItemKind::Value kind)
{
    CatalogueEntries records;
    const auto list = data.find(key);
    // A missing or null list is a valid reply and means no records. Any other value that is not an
    // array throws, and so does an element that is not an object.
    if (list == data.end() || list->is_null())
        return records;
    if (!list->is_array())
        throw TypeError(QStringLiteral("'%1' is not a list but %2").arg(QLatin1String(key), QString::fromUtf8(list->type_name())));
    for (const auto &element : *list) {
        if (!element.is_object())
            throw TypeError(QStringLiteral("an element of '%1' is not an object but %2")
                                .arg(QLatin1String(key), QString::fromUtf8(element.type_name())));
        records << CatalogueEntry::fromJson(element, kind);
    }
    return records;
}
} // namespace

std::optional<Catalogue> DataService::parseReply(const HttpReply &reply)
{
    // This call stands outside the try of tryRecordsFrom(), so what it throws reaches the caller,
    // while a failure in the records comes back as no value.
    const std::optional<nlohmann::ordered_json> data = successfulData(reply, QStringLiteral("catalogue"));
    if (!data)
        return std::nullopt;
    return tryRecordsFrom(*data);
}

std::optional<Catalogue> DataService::tryRecordsFrom(const nlohmann::ordered_json &data)
{
    // All or nothing: the catalogue is local and returned only once the three lists are read. One
    // bad element in "packs" therefore also drops the plugins already converted.
    try {
        Catalogue catalogue;
        catalogue.plugins = recordsOf(data, "plugins", ItemKind::Plugin);
        catalogue.packs = recordsOf(data, "packs", ItemKind::Pack);
        // In-house packs get the same kind as the others but keep their own list.
        catalogue.inhousePacks = recordsOf(data, "inhousePacks", ItemKind::Pack);
        return catalogue;
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Error processing response data: ") + QString::fromUtf8(error.what()));
    }
    return std::nullopt;
}

} // namespace mosswick
