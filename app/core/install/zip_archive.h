#pragma once

#include <QFile>
#include <QString>

#include <memory>
#include <vector>

struct zip;

namespace mosswick {

// A zip archive opened read-only. The file is read where libzip asks, never copied or mapped
// whole, so reading a large archive costs a few buffers of memory. Raises FormatError with a
// description a person can act on when the file is not a readable zip archive.
class ZipArchive
{
public:
    struct Entry
    {
        QString name; // as stored in the archive
        bool isDirectory = false;
        bool isSymbolicLink = false;
        quint64 declaredSize = 0; // uncompressed, as the archive states it
        quint64 compressedSize = 0; // as stored in the archive
        quint32 crc = 0; // the CRC-32 of the uncompressed content, as the archive states it
    };

    explicit ZipArchive(const QString &path);
    // Reads an archive that is already open for reading (a copy nobody else can change); path is
    // only what error texts name.
    ZipArchive(std::unique_ptr<QFile> file, const QString &path);
    // A second reader of the same open archive, for another thread: libzip state of its own over
    // the same file, read by position. The first reader must outlive it. Only where
    // readsInParallel() holds.
    struct SecondReader
    {
    };
    ZipArchive(const ZipArchive &first, SecondReader);
    // Whether two readers of one archive may read at once (the file is read by position).
    static constexpr bool readsInParallel()
    {
#ifdef _WIN32
        return false;
#else
        return true;
#endif
    }
    ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    qint64 entryCount() const { return m_entryCount; }
    Entry entry(qint64 index) const;

    // The declared uncompressed sizes of all file entries added up (saturating, never wrapping).
    quint64 declaredTotal() const;
    // The archive file's size in bytes.
    qint64 fileSize() const { return m_fileSize; }

    // Writes the entry's decompressed content to target, which is open for writing. Raises
    // FormatError for damaged data and for an entry that inflates past its declared size (it is
    // never inflated further than one byte past it), FileSystemError when writing fails. Removing
    // the partial file is the caller's.
    void extractTo(qint64 index, QFile &target);

private:
    QString m_path;
    void open();
    std::unique_ptr<QFile> m_file;
    // The file read: m_file's, or the first reader's for a second reader.
    QFile *m_reading = nullptr;
    qint64 m_fileSize = 0;
    zip *m_archive = nullptr;
    qint64 m_entryCount = 0;
    std::vector<char> m_buffer;
};

} // namespace mosswick
