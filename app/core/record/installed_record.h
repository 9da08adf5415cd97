#pragma once

#include "config/app_config.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace mosswick {

// The per-user record of installed items (installed_plugins.json). For each item it holds, under
// "<type>-<id>", the files its install wrote and, under "<type>-<id>-version", the catalogue
// version installed; this class alone knows that scheme and the file's JSON. Every
// read-modify-write cycle of the process runs whole, one after another, on one queue, and every
// write replaces the file atomically: overlapping cycles lose nothing, and a crash leaves the old
// or the new file. A file that is not a JSON object makes every operation raise FormatError and is
// left untouched.
class InstalledRecord
{
public:
    using Json = nlohmann::ordered_json;

    InstalledRecord() = delete;

    // Reading. Each reads the file as it is now; an absent file is first created holding {}.
    static QCoro::Task<bool> contains(QString file, QString type, qint64 id);
    // The item's recorded paths (entries that are not text are skipped); none when not recorded.
    static QCoro::Task<QStringList> files(QString file, QString type, qint64 id);
    // The recorded version, when there is one as text.
    static QCoro::Task<std::optional<QString>> version(QString file, QString type, qint64 id);
    // True when the recorded version differs from the catalogue's (exact text comparison); an
    // item without a recorded version counts as differing.
    static QCoro::Task<bool> versionDiffers(QString file, QString type, qint64 id, QString catalogueVersion);
    // Whether the item counts as installed: recorded, or for a plugin also when its bundle folder
    // exists. Unknown types never do.
    static QCoro::Task<bool> isInstalled(QString file, QString type, qint64 id, QString bundleFolder);
    // One recorded item: its type, its catalogue id, the files its install wrote and the version
    // recorded with them (none when the record holds no version as text).
    struct Item
    {
        QString type;
        qint64 id = 0;
        QStringList files;
        std::optional<QString> version;
    };
    // Every recorded item, in file order. An absent file holds none and stays absent.
    static QCoro::Task<QList<Item>> items(QString file);
    // Creates an absent file holding {}; an existing one is only checked.
    static QCoro::Task<> ensureExists(QString file);

    // Changes, one cycle each.
    // Records the item's files and version; re-recording keeps the item's place in the file.
    static QCoro::Task<> add(QString file, QString type, qint64 id, QStringList paths, QString version);
    // Drops the item's two members; an absent file stays absent.
    static QCoro::Task<> remove(QString file, QString type, qint64 id);
    // Narrows the item's file list to the files given; the version stays. An item that is no
    // longer recorded is recorded again with those files and no version.
    static QCoro::Task<> keepFiles(QString file, QString type, qint64 id, QStringList paths);

    // An item's two members as they were recorded, and where they stood: what an uninstall that
    // is taken back puts back.
    struct TakenItem
    {
        Json files;                  // "<type>-<id>", as recorded
        std::optional<Json> version; // "<type>-<id>-version", when recorded
        std::string before;          // the member that followed them; empty when they were last
    };
    // Drops the item's two members and answers them; nothing when the item is not recorded (the
    // file is then left as it is, an absent one absent).
    static QCoro::Task<std::optional<TakenItem>> take(QString file, QString type, qint64 id);
    // Puts taken members back where they stood: before the member that followed them, or last
    // when that one is gone. False, changing nothing, when the item has been recorded again.
    static QCoro::Task<bool> putBack(QString file, QString type, qint64 id, TakenItem item);

    // The file's text and members, without the queue (the fuzzers and the crash tests use them).
    // Decoding: a file of only white space counts as {}; anything but an object is refused.
    static Json decode(const QByteArray &text, const QString &file);
    static QByteArray encode(const Json &record);
    // A new item's two members go last, the file list first.
    static void setItem(Json &record, const QString &type, qint64 id, const QStringList &files, const QString &version);
    static void removeItem(Json &record, const QString &type, qint64 id);
    static std::optional<TakenItem> takeItem(Json &record, const QString &type, qint64 id);
    static bool putItemBack(Json &record, const QString &type, qint64 id, const TakenItem &item);
    static void setFiles(Json &record, const QString &type, qint64 id, const QStringList &files);
    static QStringList filesOf(const Json &record, const QString &type, qint64 id);
    static std::optional<QString> versionOf(const Json &record, const QString &type, qint64 id);
    static bool containsItem(const Json &record, const QString &type, qint64 id);
    // The members that name an item ("<type>-<id>" holding a list); others are passed over.
    static QList<Item> itemsOf(const Json &record);

private:
    using Change = std::function<void(Json &)>;
    // "plugin-12": the type, a hyphen and the decimal id; its version under the same and "-version".
    static std::string itemKey(const QString &type, qint64 id);
    static std::string versionKey(const QString &type, qint64 id);

    // Reads the record (an absent file counts as {}), applies the change, writes the result.
    static QCoro::Task<> update(QString file, Change change);
    // Like update, but an absent file stays absent and nothing is changed.
    static QCoro::Task<> updateExisting(QString file, Change change);
    static QCoro::Task<Json> readCreatingEmpty(QString file);
};

// The record's operations by the names the rest of the program knows them.

// Records an install: the item's installed-file list and catalogue version. Re-installing keeps
// the item's place in the record. Raises when the record cannot be read as a JSON object or cannot
// be written; the file then stays as it was.
QCoro::Task<> saveInstallInfo(qint64 id, QString type, QStringList installedFiles, QString version,
                              QString recordFile = AppConfig::installedInfoFile());

// Drops an item's two members from the record. An absent record is left absent; any failure is
// written to the console and leaves the file as it was. Never raises.
QCoro::Task<> deleteInstalledInfo(QString recordFile, QString type, qint64 id);

// One catalogue item's checks against the record. Each reads the record as it is now; the checks
// create an absent record holding {}. A record that is not a JSON object makes them raise.
class RecordCheck
{
public:
    // recordFile and bundleFolder default to the per-user record and the plugin bundle folder.
    RecordCheck(QString version, QString type, qint64 id, QString recordFile = {}, QString bundleFolder = {});

    // InstalledRecord::versionDiffers with the catalogue's version.
    QCoro::Task<bool> checkUpdate() const;
    // InstalledRecord::isInstalled.
    QCoro::Task<bool> checkInstalled() const;
    // InstalledRecord::contains, for any item.
    QCoro::Task<bool> checkInstalledJson(QString type, qint64 id) const;

private:
    QString m_version;
    QString m_type;
    qint64 m_id;
    QString m_recordFile;
    QString m_bundleFolder;
};

} // namespace mosswick
