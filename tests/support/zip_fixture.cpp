/*
 * Writes small ZIP archives through libzip and can then falsify the uncompressed size recorded for
 * one entry. writeZip() must have finished before setDeclaredSize() runs, as the latter edits the
 * bytes of the closed file.
 */
#include "zip_fixture.h"

#include <QFile>
#include <QtEndian>

#include <zip.h>

#include <sys/stat.h>

namespace mosswick::test {

bool writeZip(const QString &path, const std::vector<FixtureEntry> &entries)
{
    int error = 0;
    zip_t *archive = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    // The sources must stay alive until zip_close writes them, so keep copies of the bytes.
    std::vector<QByteArray> contents;
    contents.reserve(entries.size());
    for (const FixtureEntry &entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        zip_int64_t index;
        // A trailing slash makes the entry a directory, and its content is ignored.
        if (entry.name.endsWith(QLatin1Char('/'))) {
            index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            contents.push_back(entry.content);
            zip_source_t *source =
                zip_source_buffer(archive, contents.back().constData(), static_cast<zip_uint64_t>(contents.back().size()), 0);
            index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            // The archive owns the source only once the add succeeds; until then it must be freed
            // here.
            if (index < 0)
                zip_source_free(source);
        }
        if (index < 0) {
            zip_discard(archive);
            return false;
        }
        if (entry.stored)
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        // The Unix mode sits in the upper 16 bits of the attributes: S_IFLNK | 0777 is 0xA1FF,
        // which becomes 0xA1FF0000.
        if (entry.symbolicLink)
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
    }
    // libzip writes the file only on closing, so this result decides whether it worked.
    return zip_close(archive) == 0;
}

bool setDeclaredSize(const QString &path, const QString &entryName, quint32 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    const QByteArray name = entryName.toUtf8();
    int patched = 0;
    // Local header: size at 22, name length at 26, name at 30. Central header: 24, 28, 46.
    const struct
    {
        QByteArray signature;
        int sizeAt, nameLengthAt, nameAt;
    } headers[] = {{QByteArray("PK\x03\x04", 4), 22, 26, 30}, {QByteArray("PK\x01\x02", 4), 24, 28, 46}};
    for (const auto &header : headers) {
        for (qsizetype at = bytes.indexOf(header.signature); at >= 0; at = bytes.indexOf(header.signature, at + 4)) {
            if (at + header.nameAt + name.size() > bytes.size())
                break;
            const quint16 nameLength = qFromLittleEndian<quint16>(bytes.constData() + at + header.nameLengthAt);
            // The signature bytes can also occur by chance inside file data, and other entries
            // have headers too, so both the length and the name must match.
            if (nameLength != name.size() || bytes.mid(at + header.nameAt, nameLength) != name)
                continue;
            qToLittleEndian<quint32>(size, bytes.data() + at + header.sizeAt);
            ++patched;
        }
    }
    // One local and one central header are expected. A missing entry gives 0 and one present twice
    // gives 4; the file is then left untouched, as only the copy in memory was changed.
    if (patched != 2)
        return false;
    // Reading left the position at the end; the patched bytes have the same length and overwrite
    // the file in place.
    file.seek(0);
    return file.write(bytes) == bytes.size();
}

} // namespace mosswick::test
