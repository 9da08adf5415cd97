#pragma once

#include "core/utils/path_style.h"
#include "core/record/installed_record.h"
#include "zip_archive.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace mosswick {

// An install replaces each top-level entry of its archive whole. One that another recorded item
// has files in would take that item's files away, and its record would list files that are gone;
// such an install is stopped before anything is written. An item's own entries are its to replace.
class InstallOwnership
{
public:
    InstallOwnership() = delete;

    // A top-level entry of the target folder and the other recorded item that has files in it.
    struct Conflict
    {
        QString entry;
        QString type;
        qint64 id = 0;
    };
    // The catalogue title of a recorded item, or empty when the catalogue does not have it.
    using TitleOf = std::function<QString(const QString &type, qint64 id)>;

    // The names the archive places directly in the target folder, as the extraction resolves
    // them, in archive order, once each. Entries the extraction would refuse are passed over.
    static QStringList topLevelEntries(const ZipArchive &archive, PathStyle style);

    // The first of `entries` that an item other than (type, id) has a recorded file in, below
    // targetFolder. Windows names compare without regard to case, as the file system does.
    static std::optional<Conflict> firstConflict(const QList<InstalledRecord::Item> &items, const QString &targetFolder,
                                                 const QStringList &entries, const QString &type, qint64 id,
                                                 PathStyle style);

    // The sentence that names the entry and the other item (by its title where there is one).
    static QString describe(const Conflict &conflict, const QString &title);

    // Reads the record and the archive, changes nothing, and raises Error with describe()'s
    // sentence when the archive would take another item's entry.
    static QCoro::Task<> check(QString archivePath, QString targetFolder, QString recordFile, QString type, qint64 id,
                               TitleOf titleOf, PathStyle style = nativePathStyle());
};

} // namespace mosswick
