// The record's text and members, apart from the queue and its waits so that the fuzzers reach it.
#include "installed_record.h"

#include "core/errors.h"
#include "core/utils/untrusted_json.h"

namespace mosswick {

QString InstalledRecord::itemKey(const QString &type, qint64 id)
{
    return type + QLatin1Char('-') + QString::number(id);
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

void InstalledRecord::setItem(Json &record, const QString &key, const QStringList &files, const QString &version)
{
    Json list = Json::array();
    for (const QString &path : files)
        list.push_back(path.toStdString());
    record[key.toStdString()] = std::move(list);
    record[(key + QStringLiteral("-version")).toStdString()] = version.toStdString();
}

void InstalledRecord::keepFiles(Json &record, const QString &key, const QStringList &files)
{
    Json list = Json::array();
    for (const QString &path : files)
        list.push_back(path.toStdString());
    record[key.toStdString()] = std::move(list);
}

void InstalledRecord::removeItem(Json &record, const QString &key)
{
    record.erase(key.toStdString());
    record.erase((key + QStringLiteral("-version")).toStdString());
}

} // namespace mosswick
