/*
 * Rewrites a WOFF container as an sfnt font. toSfnt() checks the header, walks the table
 * directory, inflates the compressed tables and swaps the naming table for one built by
 * nameTable(), then writes a new header, directory and table data. A failed bounds or size check
 * ends the conversion with an empty array. Numbers are big-endian on both sides, which the small
 * read and append helpers take care of.
 */
#include "woff_font.h"

#include <QtEndian>

#include <vector>

namespace mosswick {

namespace {

constexpr quint32 woffSignature = 0x774F4646; // "wOFF"
constexpr quint32 nameTag = 0x6E616D65;       // "name"
constexpr int woffHeaderSize = 44;
constexpr int woffEntrySize = 20;

struct Table
{
    quint32 tag = 0;
    QByteArray data;
};

quint32 read32(const QByteArray &data, qsizetype offset)
{
    return qFromBigEndian<quint32>(data.constData() + offset);
}

void append16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToBigEndian(value, bytes);
    out.append(bytes, 2);
}

void append32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

quint32 checksum(const QByteArray &data)
{
    // The sum runs over whole 32-bit words, so the copy is zero-padded first: 5 bytes gain 3,
    // while 8 gain none because of the outer % 4. Overflow simply wraps.
    QByteArray padded = data;
    padded.append(QByteArray((4 - padded.size() % 4) % 4, '\0'));
    quint32 sum = 0;
    for (qsizetype i = 0; i < padded.size(); i += 4)
        sum += read32(padded, i);
    return sum;
}

} // namespace

QByteArray WoffFont::nameTable(const QString &family, const QString &style)
{
    // Regular is left out of the full name: "Poppins" with "Bold" gives "Poppins Bold" and
    // "Poppins-Bold", but with "Regular" just "Poppins".
    const QString full = style == QLatin1String("Regular") ? family : family + u' ' + style;
    QString postScript = full;
    postScript.replace(u' ', u'-');
    const std::vector<std::pair<quint16, QString>> records = {
        {1, family}, {2, style}, {4, full}, {6, postScript}, {16, family}, {17, style}};

    QByteArray strings;
    QByteArray out;
    append16(out, 0);
    append16(out, quint16(records.size()));
    // The text starts behind the 6-byte header and six 12-byte records, at 78; each record's own
    // offset counts from there.
    append16(out, quint16(6 + 12 * records.size()));
    for (const auto &[id, text] : records) {
        QByteArray encoded;
        for (QChar c : text)
            append16(encoded, c.unicode());
        append16(out, 3);      // Windows platform
        append16(out, 1);      // Unicode BMP
        append16(out, 0x0409); // en-US
        append16(out, id);
        append16(out, quint16(encoded.size()));
        append16(out, quint16(strings.size()));
        strings.append(encoded);
    }
    return out + strings;
}

QByteArray WoffFont::toSfnt(const QByteArray &woff, const QString &family, const QString &style)
{
    if (woff.size() < woffHeaderSize || read32(woff, 0) != woffSignature)
        return {};
    const quint32 flavor = read32(woff, 4);
    const quint16 tableCount = qFromBigEndian<quint16>(woff.constData() + 12);
    if (woff.size() < woffHeaderSize + qsizetype(tableCount) * woffEntrySize)
        return {};

    std::vector<Table> tables;
    for (int i = 0; i < tableCount; ++i) {
        const qsizetype entry = woffHeaderSize + qsizetype(i) * woffEntrySize;
        const quint32 tag = read32(woff, entry);
        const quint32 offset = read32(woff, entry + 4);
        const quint32 compressed = read32(woff, entry + 8);
        const quint32 original = read32(woff, entry + 12);
        // Adding in 64 bits keeps a huge offset from wrapping around and passing the check.
        if (quint64(offset) + compressed > quint64(woff.size()) || compressed > original)
            return {};
        Table table{tag, woff.mid(offset, compressed)};
        // Equal sizes mean the table is stored uncompressed and can be used as it is.
        if (compressed < original) {
            // qUncompress wants the inflated size in front of the zlib stream.
            QByteArray framed;
            append32(framed, original);
            table.data = qUncompress(framed + table.data);
            if (table.data.size() != qsizetype(original))
                return {};
        }
        // The new table may differ in length from the old one, so the directory below takes sizes
        // and checksums from the data, not from the WOFF entry.
        if (tag == nameTag)
            table.data = nameTable(family, style);
        tables.push_back(std::move(table));
    }

    // The sfnt header with its binary-search fields, then the directory, then the padded tables.
    quint16 power = 1;
    quint16 log2 = 0;
    // Finds the largest power of two not above the table count: 10 tables give 8 and 3, so the
    // three search fields become 128, 3 and 32.
    while (power * 2 <= tableCount) {
        power *= 2;
        ++log2;
    }
    QByteArray out;
    append32(out, flavor);
    append16(out, tableCount);
    append16(out, quint16(power * 16));
    append16(out, log2);
    append16(out, quint16(tableCount * 16 - power * 16));
    quint32 offset = 12 + 16 * quint32(tableCount);
    for (const Table &table : tables) {
        append32(out, table.tag);
        append32(out, checksum(table.data));
        append32(out, offset);
        append32(out, quint32(table.data.size()));
        // The directory keeps the true length, while the next offset is rounded up to match the
        // padding written below: 5 bytes advance it by 8.
        offset += (quint32(table.data.size()) + 3) & ~3u;
    }
    for (const Table &table : tables) {
        out.append(table.data);
        out.append(QByteArray((4 - table.data.size() % 4) % 4, '\0'));
    }
    return out;
}

} // namespace mosswick
