/*
 * Decides from what is on disk whether an archive's files are already there, by size and CRC-32,
 * without writing anything. The planned file list gives the paths to look at, and a second walk
 * over the entries gives the values to expect. Both name files by their resolved path, which is
 * how the two are joined. The first mismatch ends the check.
 */
#include "archive_in_place.h"

#include "archive_entry_path.h"
#include "archive_extraction.h"
#include "core/platform/linked_path.h"
#include "core/utils/fs_path.h"
#include "zip_archive.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <array>
#include <exception>

namespace mosswick {

namespace {

constexpr std::array<quint32, 256> crcTable()
{
    std::array<quint32, 256> table{};
    for (quint32 index = 0; index < 256; ++index) {
        quint32 value = index;
        // Eight shift steps per index, with the reflected CRC-32 polynomial. For index 128, seven
        // shifts bring the value to 1 and the eighth leaves 0xEDB88320.
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1u) ? 0xEDB88320u ^ (value >> 1) : value >> 1;
        table[index] = value;
    }
    return table;
}

constexpr std::array<quint32, 256> table = crcTable();
constexpr qint64 readBlock = 256 * 1024;

struct Expected
{
    quint64 size = 0;
    quint32 crc = 0;
};

// No piece from below the output folder down to the file is a link.
bool reachedWithoutLinks(const QString &outputFolder, const QString &relative)
{
    QString path = outputFolder;
    // For "a/b.txt" this tests the output folder plus "/a", then plus "/a/b.txt". The output
    // folder itself is not tested.
    for (const QString &piece : relative.split(QLatin1Char('/'))) {
        path += QLatin1Char('/') + piece;
        if (isLink(toFsPath(path)))
            return false;
    }
    return true;
}

bool fileMatches(const QString &outputFolder, const QString &relative, const Expected &expected)
{
    if (!reachedWithoutLinks(outputFolder, relative))
        return false;
    const QString path = outputFolder + QLatin1Char('/') + relative;
    const QFileInfo info(path);
    // The size is compared before the file is opened, so a file of the wrong length costs no
    // reading.
    if (!info.isFile() || info.isSymLink() || quint64(info.size()) != expected.size)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    quint32 crc = 0;
    quint64 read = 0;
    while (!file.atEnd()) {
        const QByteArray block = file.read(readBlock);
        // Nothing read although the end was not reported: a read error, which counts as no match.
        if (block.isEmpty())
            return false;
        read += quint64(block.size());
        // The file can grow after its size was taken; stopping here bounds the reading.
        if (read > expected.size)
            return false;
        crc = crc32Of(block, crc);
    }
    return read == expected.size && crc == expected.crc;
}

} // namespace

quint32 crc32Of(const QByteArray &data, quint32 crc)
{
    // The inversion here undoes the one on return, so feeding blocks in turn gives the CRC of the
    // whole, and empty data returns crc unchanged.
    crc = ~crc;
    for (const char byte : data)
        crc = table[(crc ^ quint8(byte)) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

bool isArchiveInPlace(const QString &zipPath, const QString &outputFolder, PathStyle style)
{
    try {
        const ZipArchive archive(zipPath);
        // Refuses what an extraction refuses (names leaving the folder, bombs, no entries).
        const QStringList files = plannedFiles(archive, outputFolder, style);
        QHash<QString, Expected> expected;
        for (qint64 index = 0; index < archive.entryCount(); ++index) {
            const ZipArchive::Entry entry = archive.entry(index);
            if (entry.isDirectory)
                continue;
            const std::optional<QString> relative = resolveEntryPath(entry.name, style);
            if (!relative)
                return false;
            // Inserting replaces an earlier value, so of two entries resolving to one path the
            // later one's size and CRC count.
            expected.insert(*relative, Expected{entry.declaredSize, entry.crc});
        }
        for (const QString &relative : files) {
            if (!fileMatches(outputFolder, relative, expected.value(relative)))
                return false;
        }
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace mosswick
