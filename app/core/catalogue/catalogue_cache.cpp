/*
 * Keeps one account's catalogue cards as a JSON file and reads them back. On the way out,
 * serialize() builds the document and write() replaces the file; on the way in, read() takes a
 * bounded amount of text and parse() accepts it whole or not at all, leaving the fields to
 * CatalogueEntry::fromJson. A caller takes removals() before it starts preparing a write and hands
 * that number to write(), which drops the work if remove() has run since. One mutex guards the
 * counter and the file changes.
 */
#include "catalogue_cache.h"

#include "core/utils/jwt.h"
#include "core/errors.h"
#include "core/platform/private_folder.h"
#include "core/utils/console.h"
#include "core/utils/untrusted_json.h"
#include "core/utils/json_text_form.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>

namespace mosswick {

namespace {

constexpr int formatVersion = 1;

// Writes and removals exclude each other: a removal between a write's check and its commit
// would otherwise be undone.
QMutex g_fileLock;
quint64 g_removals = 0;

nlohmann::ordered_json cardOf(qint64 id, const QString &title, const QString &version, qint64 size)
{
    nlohmann::ordered_json card = nlohmann::ordered_json::object();
    card["id"] = id;
    card["title"] = title.toStdString();
    card["version"] = version.toStdString();
    // Files written before sizes were kept have none: the record reads a missing size as unknown.
    if (size > 0)
        card["size"] = size;
    return card;
}

// Measured in UTF-8 bytes, not characters: 2100 letters of two bytes each make 4200 and exceed the
// 4096 allowed.
bool tooLong(const nlohmann::ordered_json &card)
{
    for (const auto &[key, value] : card.items()) {
        if (value.is_string() && value.get_ref<const std::string &>().size() > std::size_t(CatalogueCache::maxTextLength))
            return true;
    }
    return false;
}

// All or nothing: one bad card refuses the list, while an empty array is a valid, empty list. The
// entry limit is checked before reserve(), so a huge list costs no allocation here.
std::optional<CatalogueEntries> recordsOf(const nlohmann::ordered_json &document, const char *key, ItemKind::Value kind)
{
    const auto list = document.find(key);
    if (list == document.end() || !list->is_array() || list->size() > std::size_t(CatalogueCache::maxEntries))
        return std::nullopt;
    CatalogueEntries records;
    records.reserve(qsizetype(list->size()));
    for (const auto &card : *list) {
        if (!card.is_object() || card.size() > 8 || tooLong(card))
            return std::nullopt;
        records << CatalogueEntry::fromJson(card, kind); // raises TypeError for a field of the wrong type
    }
    return records;
}

} // namespace

std::optional<QString> CatalogueCache::accountOf(const QString &accessToken)
{
    try {
        const auto payload = Jwt::decodePayload(accessToken);
        const auto user = payload.find("user");
        if (user == payload.end() || !user->is_object())
            return std::nullopt;
        const auto id = user->find("id");
        if (id == user->end() || !(id->is_string() || id->is_number_integer() || id->is_number_unsigned()))
            return std::nullopt;
        const QString text = jsonTextForm(*id);
        if (text.isEmpty())
            return std::nullopt;
        return QString::fromLatin1(
            QCryptographicHash::hash("mosswick-account:" + text.toUtf8(), QCryptographicHash::Sha256).toHex());
    } catch (const std::exception &) {
        // A token that cannot be decoded counts as naming no account: the exception ends here.
        return std::nullopt;
    }
}

// The in-house packs are not stored, so a catalogue read back has that list empty.
QByteArray CatalogueCache::serialize(const QString &account, const Catalogue &catalogue)
{
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    document["format"] = formatVersion;
    document["account"] = account.toStdString();
    nlohmann::ordered_json plugins = nlohmann::ordered_json::array();
    for (const Plugin &plugin : catalogue.plugins)
        plugins.push_back(cardOf(plugin.id, plugin.title, plugin.version, plugin.size));
    nlohmann::ordered_json packs = nlohmann::ordered_json::array();
    for (const Pack &pack : catalogue.packs) {
        nlohmann::ordered_json card = cardOf(pack.id, pack.title, pack.version, pack.size);
        card["bannerImage"] = pack.bannerImage.toStdString();
        packs.push_back(std::move(card));
    }
    document["plugins"] = std::move(plugins);
    document["packs"] = std::move(packs);
    return QByteArray::fromStdString(document.dump());
}

std::optional<Catalogue> CatalogueCache::parse(const QByteArray &text, const QString &account)
{
    if (text.size() > maxFileBytes)
        return std::nullopt;
    const nlohmann::ordered_json document = parseUntrustedJson(text);
    if (document.is_discarded() || !document.is_object())
        return std::nullopt;
    const auto format = document.find("format");
    const auto owner = document.find("account");
    // A file of another formatVersion reads as none, so raising the constant retires the files
    // already stored. An empty account never matches, not even a file that names an empty one.
    if (format == document.end() || *format != formatVersion || owner == document.end() || !owner->is_string()
        || QString::fromStdString(owner->get<std::string>()) != account || account.isEmpty())
        return std::nullopt;
    try {
        auto plugins = recordsOf(document, "plugins", ItemKind::Plugin);
        auto packs = recordsOf(document, "packs", ItemKind::Pack);
        if (!plugins || !packs)
            return std::nullopt;
        Catalogue catalogue;
        catalogue.plugins = std::move(*plugins);
        catalogue.packs = std::move(*packs);
        return catalogue;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

quint64 CatalogueCache::removals()
{
    QMutexLocker lock(&g_fileLock);
    return g_removals;
}

void CatalogueCache::write(const QString &file, const QString &account, const Catalogue &catalogue, quint64 removalsSeen)
{
    const QByteArray text = serialize(account, catalogue);
    QMutexLocker lock(&g_fileLock);
    // With removalsSeen at 3, a sign-out that calls remove() makes the counter 4 and this write
    // ends silently. The test must stay under the lock that also covers commit().
    if (g_removals != removalsSeen)
        return;
    const QString folder = QFileInfo(file).path();
    // Only the parents are made here; the last folder is left to PrivateFolder::ensure().
    QDir().mkpath(QFileInfo(folder).path());
    PrivateFolder::ensure(folder);
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        throw FileSystemError(QStringLiteral("Cannot write %1: %2").arg(file, out.errorString()));
    // Narrowed before any text goes in, so the contents start out owner-only.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (out.write(text) != text.size() || !out.commit())
        throw FileSystemError(QStringLiteral("Cannot write %1: %2").arg(file, out.errorString()));
}

std::optional<Catalogue> CatalogueCache::read(const QString &file, const QString &account)
{
    const QFileInfo info(file);
    // isFile() follows links, so a link to a file needs its own test.
    if (info.isSymLink() || !info.isFile())
        return std::nullopt;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte more than allowed tells a file that is too large without reading all of it.
    const QByteArray text = in.read(maxFileBytes + 1);
    auto catalogue = parse(text, account);
    if (!catalogue)
        consoleLine(QStringLiteral("The stored catalogue is not used"));
    return catalogue;
}

void CatalogueCache::remove(const QString &file)
{
    QMutexLocker lock(&g_fileLock);
    // Counted even when no file exists: a write already prepared may not have created it yet.
    ++g_removals;
    // exists() is false for a link whose target is gone, hence the second test; removing a link
    // leaves its target alone.
    if (QFileInfo::exists(file) || QFileInfo(file).isSymLink())
        QFile::remove(file);
}

} // namespace mosswick
