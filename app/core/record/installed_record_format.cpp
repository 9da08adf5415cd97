// The record's text and members, apart from the queue and its waits so that the fuzzers reach it.
#include "installed_record.h"

#include "core/errors.h"
#include "core/utils/untrusted_json.h"

namespace mosswick {

std::string InstalledRecord::itemKey(const QString &type, qint64 id)
{
    return (type + QLatin1Char('-') + QString::number(id)).toStdString();
}

std::string InstalledRecord::versionKey(const QString &type, qint64 id)
{
    return itemKey(type, id) + "-version";
}

InstalledRecord::Json InstalledRecord::decode(const QByteArray &text, const QString &file)
{
    if (text.trimmed().isEmpty())
        return Json::object();
    QString problem;
    Json record = parseUntrustedJson(text, &problem);
    if (record.is_discarded())
        throw FormatError(QStringLiteral("The installed-items record %1 is not valid JSON: %2").arg(file, problem));
    if (!record.is_object())
        throw FormatError(QStringLiteral("The installed-items record %1 is not a JSON object").arg(file));
    return record;
}

QByteArray InstalledRecord::encode(const Json &record)
{
    return QByteArray::fromStdString(record.dump());
}

namespace {

InstalledRecord::Json fileList(const QStringList &files)
{
    InstalledRecord::Json list = InstalledRecord::Json::array();
    for (const QString &path : files)
        list.push_back(path.toStdString());
    return list;
}

} // namespace

void InstalledRecord::setItem(Json &record, const QString &type, qint64 id, const QStringList &files,
                              const QString &version)
{
    record[itemKey(type, id)] = fileList(files);
    record[versionKey(type, id)] = version.toStdString();
}

void InstalledRecord::setFiles(Json &record, const QString &type, qint64 id, const QStringList &files)
{
    record[itemKey(type, id)] = fileList(files);
}

void InstalledRecord::removeItem(Json &record, const QString &type, qint64 id)
{
    record.erase(itemKey(type, id));
    record.erase(versionKey(type, id));
}

std::optional<InstalledRecord::TakenItem> InstalledRecord::takeItem(Json &record, const QString &type, qint64 id)
{
    const std::string key = itemKey(type, id);
    const std::string version = versionKey(type, id);
    if (!record.contains(key))
        return std::nullopt;
    TakenItem taken;
    taken.files = record[key];
    if (record.contains(version))
        taken.version = record[version];
    // The first other member after the item's last one.
    bool passed = false;
    int seen = 0;
    const int own = taken.version ? 2 : 1;
    for (auto member = record.begin(); member != record.end(); ++member) {
        if (member.key() == key || member.key() == version) {
            passed = ++seen == own;
            continue;
        }
        if (passed) {
            taken.before = member.key();
            break;
        }
    }
    removeItem(record, type, id);
    return taken;
}

bool InstalledRecord::putItemBack(Json &record, const QString &type, qint64 id, const TakenItem &item)
{
    const std::string key = itemKey(type, id);
    const std::string version = versionKey(type, id);
    if (record.contains(key))
        return false;
    record.erase(version);
    Json rebuilt = Json::object();
    const auto insertItem = [&] {
        rebuilt[key] = item.files;
        if (item.version)
            rebuilt[version] = *item.version;
    };
    bool inserted = false;
    for (auto member = record.begin(); member != record.end(); ++member) {
        if (!inserted && !item.before.empty() && member.key() == item.before) {
            insertItem();
            inserted = true;
        }
        rebuilt[member.key()] = member.value();
    }
    if (!inserted)
        insertItem();
    record = std::move(rebuilt);
    return true;
}

bool InstalledRecord::containsItem(const Json &record, const QString &type, qint64 id)
{
    return record.contains(itemKey(type, id));
}

QStringList InstalledRecord::filesOf(const Json &record, const QString &type, qint64 id)
{
    QStringList files;
    const auto listed = record.find(itemKey(type, id));
    if (listed == record.end() || !listed->is_array())
        return files;
    for (const auto &entry : *listed) {
        if (entry.is_string())
            files << QString::fromStdString(entry.get<std::string>());
    }
    return files;
}

QList<InstalledRecord::Item> InstalledRecord::itemsOf(const Json &record)
{
    QList<Item> items;
    for (const auto &member : record.items()) {
        if (!member.value().is_array())
            continue;
        // "<type>-<id>": the id is the decimal number after the last hyphen that starts one
        // (a negative id makes "pack--5").
        const QString key = QString::fromStdString(member.key());
        qsizetype hyphen = key.lastIndexOf(QLatin1Char('-'));
        if (hyphen > 0 && key.at(hyphen - 1) == QLatin1Char('-'))
            --hyphen;
        if (hyphen <= 0)
            continue;
        bool isNumber = false;
        const qint64 id = key.mid(hyphen + 1).toLongLong(&isNumber);
        if (!isNumber || itemKey(key.left(hyphen), id) != member.key())
            continue;
        Item item{key.left(hyphen), id, {}, versionOf(record, key.left(hyphen), id)};
        for (const auto &entry : member.value()) {
            if (entry.is_string())
                item.files << QString::fromStdString(entry.get<std::string>());
        }
        items.append(std::move(item));
    }
    return items;
}

std::optional<QString> InstalledRecord::versionOf(const Json &record, const QString &type, qint64 id)
{
    const auto recorded = record.find(versionKey(type, id));
    if (recorded == record.end() || !recorded->is_string())
        return std::nullopt;
    return QString::fromStdString(recorded->get<std::string>());
}

} // namespace mosswick
