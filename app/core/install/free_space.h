#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace mosswick {

// One volume as a free-space query sees it.
struct VolumeSpace
{
    // Tells volumes apart: two folders with the same id are on the same volume.
    QString id;
    // The volume as the user knows it: the drive ("C:") on Windows, else its mount point.
    QString name;
    // What this user may still write there, in bytes.
    qint64 freeBytes = 0;
};

// The volume that holds a folder; nothing when that cannot be told.
using FreeSpaceQuery = std::function<std::optional<VolumeSpace>(const QString &folder)>;

// The folder itself when it exists, else its nearest existing ancestor; empty when none does.
QString nearestExistingFolder(const QString &folder);

// The system's answer (QStorageInfo) for the volume of the folder's nearest existing ancestor.
std::optional<VolumeSpace> systemFreeSpace(const QString &folder);

// The mount point as the user names the volume: on Windows the drive ("C:/" gives "C:"), else
// the mount point in the system's own form.
QString volumeDisplayName(const QString &rootPath);

// Why an archive of `size` bytes cannot be downloaded to `stagingFolder` and then installed into
// `targetFolder`, or empty when it can (or the size or the free space is unknown). On one volume
// the two copies need twice the size there; on two volumes each needs the size.
// "Not enough space: needs 120.0 MB, 3.1 MB free on C:".
QString spaceShortage(qint64 size, const QString &targetFolder, const QString &stagingFolder,
                      const FreeSpaceQuery &query);

} // namespace mosswick
