#pragma once

#include "archive_extraction.h"
#include "core/utils/path_style.h"
#include "zip_archive.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace mosswick {

// Installs an archive without ever leaving a half-written item in place. The archive is extracted
// into a staging folder beside its target, in the same folder (so on the same volume); only once
// it is complete are its top-level entries swapped in, the previous version's entries moved aside
// and then removed. A journal in the staging folder tells a later run how far a killed one got:
// before the swap the previous version is still in place and the staging folder just goes; during
// the swap the previous version's entries are moved back; after it the leftovers go.
class StagedInstall
{
public:
    StagedInstall() = delete;

    // Every staging folder's name starts with this; no archive may carry a top-level entry so named.
    static QString stagingPrefix();

    // The staging folder of an archive with these top-level entries: the same item gets the same
    // folder, so its next install finds what a killed one left.
    static QString stagingFolder(const QString &targetFolder, const QStringList &topLevelEntries);
    // The staging folder of the item whose installed files (absolute paths) are given; empty when
    // none of them lies below the target folder.
    static QString stagingFolderOfFiles(const QString &targetFolder, const QStringList &installedFiles,
                                        PathStyle style = nativePathStyle());

    // An install whose new version is in place while the previous one still waits in the staging
    // folder: commit lets the previous version go, revert puts it back.
    struct Swapped
    {
        QString stagingFolder;
        QString targetFolder;
        ExtractionSummary summary;
    };

    // Extracts and swaps as above; raises like extractArchive and leaves the previous version in
    // place when anything fails before the swap is complete.
    static Swapped swapIn(ZipArchive &archive, const QString &targetFolder,
                          const std::function<void(int filesSoFar)> &fileWritten = {},
                          PathStyle style = nativePathStyle());
    // Removes the previous version; a folder that cannot go yet is cleared by a later recover.
    static void commit(const Swapped &swapped);
    // Puts the previous version back and removes the new one's entries; raises when it cannot,
    // and then a later recover finishes the undoing.
    static void revert(const Swapped &swapped);
    // swapIn and commit.
    static ExtractionSummary install(ZipArchive &archive, const QString &targetFolder,
                                     const std::function<void(int filesSoFar)> &fileWritten = {},
                                     PathStyle style = nativePathStyle());

    // Finishes or undoes what a killed install left in one staging folder, then removes it.
    static void recover(const QString &stagingFolder, const QString &targetFolder);
    // The same for every staging folder directly in the target folder (the packs folder at start).
    static void recoverAll(const QString &targetFolder);
};

} // namespace mosswick
