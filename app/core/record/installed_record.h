#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>

namespace mosswick {

// The per-user record of installed items (installed_plugins.json). Every read-modify-write cycle of
// the process runs whole, one after another, on one queue, and every write replaces the file
// atomically: overlapping cycles lose nothing, and a crash leaves the old or the new file.
class InstalledRecord
{
public:
    using Json = nlohmann::ordered_json;
    using Change = std::function<void(Json &)>;

    InstalledRecord() = delete;

    // "plugin-12": the type, a hyphen and the decimal id.
    static QString itemKey(const QString &type, qint64 id);

    // Reads the record (an absent file counts as {}), applies the change, writes the result.
    // Raises FormatError when the file is not a JSON object and leaves it untouched.
    static QCoro::Task<> update(QString file, Change change);
    // Like update, but an absent file stays absent and nothing is changed.
    static QCoro::Task<> updateExisting(QString file, Change change);
    // The record as it is now; an absent file is first created holding {}.
    static QCoro::Task<Json> readCreatingEmpty(QString file);

    // Decoding rules: a file of only white space counts as {}; anything but an object is refused.
    static Json decode(const QByteArray &text, const QString &file);
    static QByteArray encode(const Json &record);

    // Sets the item's file list and version; a new item's two members go last, list first.
    static void setItem(Json &record, const QString &key, const QStringList &files, const QString &version);
    static void removeItem(Json &record, const QString &key);
    // Narrows the item's file list to the files given, in place; the version stays. An item that
    // is no longer recorded is recorded again with those files and no version.
    static void keepFiles(Json &record, const QString &key, const QStringList &files);
};

} // namespace mosswick
