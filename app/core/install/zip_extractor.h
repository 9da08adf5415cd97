#pragma once

#include "core/utils/path_style.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>

namespace mosswick {

// Extracts a downloaded archive into an item's target folder: in-process where this user may write,
// otherwise through the elevated helper. Either way the answer is the installed-file list.
class ZipExtractor
{
public:
    ZipExtractor() = delete;

    // Records what an install wrote once it is in place. undoable tells whether the install can
    // still be taken back: then a step that raises has the previous version put back, so that the
    // files and the record agree. An install through the helper is final by the time it is recorded.
    using RecordStep = std::function<QCoro::Task<>(QStringList installedFiles, bool undoable)>;
    // Runs the elevated helper for one archive (the digest as extract hands it over): true when
    // the archive went in. The default is UacService::installWithElevation; a batch of installs
    // gives one of its own, so that several archives share one helper run. A hook that raises
    // fails the install with its reason; false fails it as a cancelled or failed run.
    using ElevatedInstall = std::function<QCoro::Task<bool>(QString zipPath, QString targetFolder, QString sha256)>;

    // The absolute paths of the files written under the target folder, as the entries' names
    // resolved ("a/../b.txt" is recorded as b.txt), in archive order, once each.
    // Raises FormatError for an archive that is too small, empty or unreadable, and the failure of
    // the first entry that cannot be written (what was written stays).
    // An extraction that needs rights hands the helper the archive's SHA-256 so that it extracts
    // only those bytes: expectedSha256 when the download was verified against it, else the digest
    // of the file as it is read here.
    // With a record step, it runs between the swap and the clear-up (see RecordStep). elevate, when
    // given, runs the helper instead of UacService::installWithElevation.
    static QCoro::Task<QStringList> extract(QString zipPath, QString targetFolder, QString expectedSha256 = {},
                                            RecordStep record = {}, ElevatedInstall elevate = {});

    // A folder under Program Files needs rights; on POSIX so does one this user cannot write.
    static bool needsElevation(const QString &targetFolder, PathStyle style, bool writableByUser);
    // The target folder, one separator unless it already ends with one, the entry's resolved name.
    static QString installedFilePath(const QString &targetFolder, const QString &entryName, PathStyle style);
    static QStringList installedFileList(const QString &targetFolder, const QStringList &fileEntryNames,
                                         PathStyle style);

    static bool isWritableByUser(const QString &folder);
};

} // namespace mosswick
