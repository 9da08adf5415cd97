/*
 * Finds the volume behind a folder that may not exist yet and tells whether a download and its
 * installation fit there. The shortage check reaches volumes only through the query it is given,
 * and systemFreeSpace() is the query that asks the system. What cannot be determined never counts
 * as a shortage.
 */
#include "free_space.h"

#include "core/utils/data_size.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <limits>

namespace mosswick {

QString nearestExistingFolder(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    while (true) {
        // Only a folder ends the search; a plain file on the way is passed over for its parent.
        if (QFileInfo(path).isDir())
            return path;
        const QString parent = QFileInfo(path).path();
        // A root is its own parent, so without this test the loop would not end when even the root
        // is absent.
        if (parent == path)
            return {};
        path = parent;
    }
}

QString volumeDisplayName(const QString &rootPath)
{
    QString name = QDir::toNativeSeparators(rootPath);
#ifdef Q_OS_WIN
    // "C:\" is the drive "C:"; a share ("\\server\share\") keeps its form without the last separator.
    while (name.size() > 2 && name.endsWith(QLatin1Char('\\')))
        name.chop(1);
#endif
    return name;
}

std::optional<VolumeSpace> systemFreeSpace(const QString &folder)
{
    const QString existing = nearestExistingFolder(folder);
    if (existing.isEmpty())
        return std::nullopt;
    const QStorageInfo storage(existing);
    // A negative byte count means the size is unknown, so no volume is returned rather than a full
    // one.
    if (!storage.isValid() || !storage.isReady() || storage.bytesAvailable() < 0)
        return std::nullopt;
    return VolumeSpace{storage.rootPath(), volumeDisplayName(storage.rootPath()), storage.bytesAvailable()};
}

QString spaceShortage(qint64 size, const QString &targetFolder, const QString &stagingFolder,
                      const FreeSpaceQuery &query)
{
    if (size <= 0 || !query)
        return {};
    const std::optional<VolumeSpace> target = query(targetFolder);
    const std::optional<VolumeSpace> staging = stagingFolder.isEmpty() ? std::nullopt : query(stagingFolder);
    const auto shortOn = [](const VolumeSpace &volume, qint64 needed) {
        // Exactly enough is enough.
        if (volume.freeBytes >= needed)
            return QString();
        return QStringLiteral("Not enough space: needs %1, %2 free on %3")
            .arg(formatDataSize(needed), formatDataSize(volume.freeBytes), volume.name);
    };
    if (target && staging && target->id == staging->id) {
        // Archive and unpacked copy exist side by side, so 60 MB needs 120 MB here. Past half the
        // range the doubling would overflow, so the largest value stands in.
        const qint64 twice =
            size > std::numeric_limits<qint64>::max() / 2 ? std::numeric_limits<qint64>::max() : 2 * size;
        return shortOn(*target, twice);
    }
    if (target) {
        // The target is tested first, so when both volumes are short its message is the one
        // returned.
        if (QString shortage = shortOn(*target, size); !shortage.isEmpty())
            return shortage;
    }
    return staging ? shortOn(*staging, size) : QString();
}

} // namespace mosswick
