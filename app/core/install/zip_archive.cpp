/*
 * Opens zip archives through libzip and inflates single entries into files. Each constructor
 * settles which QFile is read and ends in open(), which wraps that file in a FileSource, hands it
 * to libzip and caches the entry count; entry(), declaredTotal() and extractTo() then work on the
 * resulting handle. A second reader borrows the first one's QFile but gets its own FileSource,
 * block and libzip handle. Sizes stated by the archive count as claims, which extractTo() holds
 * the data to while it inflates.
 */
#include "zip_archive.h"

#include "core/errors.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <limits>

#ifndef _WIN32
#include <cerrno>
#include <unistd.h>
#endif

namespace mosswick {

namespace {

// Upper limit for one zip_fread in extractTo(). The buffer stays with the ZipArchive, so later
// entries reuse the allocation.
constexpr qsizetype copyBufferSize = 256 * 1024;

// The file-type bits of a Unix mode as archives store them; the same values on every host
// (Windows has no S_IFLNK).
constexpr zip_uint32_t unixFileTypeMask = 0170000;
constexpr zip_uint32_t unixSymbolicLink = 0120000;

// The text belongs to the error object; fromUtf8 copies it, so the result outlives zip_error_fini.
QString zipErrorText(zip_error_t *error)
{
    return QString::fromUtf8(zip_error_strerror(error));
}

// Ties zip_error_fini to the scope, so the throws in open() release the error as well.
class ScopedZipError
{
public:
    ScopedZipError() { zip_error_init(&error); }
    ~ScopedZipError() { zip_error_fini(&error); }
    zip_error_t error;
};

// libzip reads the archive through this source: positioned reads of the open file through one
// block of its own, so a large archive costs no more memory than that block and libzip's buffers
// (a mapping would keep every page it touched resident, a gigabyte for a gigabyte's archive), and
// libzip's many small reads cost one system call per block instead of a seek and a read each.
class FileSource
{
public:
    FileSource(QFile &file, qint64 size)
        : m_file(file)
        , m_size(size)
    {
        zip_error_init(&m_error);
    }

    // What libzip asks for at least this size bypasses the block.
    static constexpr qint64 blockSize = 1024 * 1024;
    ~FileSource() { zip_error_fini(&m_error); }

    // libzip takes a plain C callback, so this is static and gets its object back through the user
    // data pointer.
    static zip_int64_t call(void *self, void *data, zip_uint64_t length, zip_source_cmd_t command)
    {
        return static_cast<FileSource *>(self)->handle(data, length, command);
    }

private:
    // Keeps the code in m_error, where libzip fetches it with a later ZIP_SOURCE_ERROR; the -1
    // alone carries no reason.
    zip_int64_t failed(int code)
    {
        zip_error_set(&m_error, code, 0);
        return -1;
    }

    zip_int64_t handle(void *data, zip_uint64_t length, zip_source_cmd_t command)
    {
        switch (command) {
        case ZIP_SOURCE_OPEN:
            m_position = 0;
            // A length of 0 makes the range test in readAt() fail for every position, so the old
            // m_blockStart needs no reset.
            m_blockLength = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            // Clamping before the cast keeps a huge unsigned length from turning negative.
            const auto wanted = static_cast<qint64>(std::min<zip_uint64_t>(length, std::numeric_limits<qint32>::max()));
            const qint64 read = readAt(static_cast<char *>(data), wanted);
            if (read < 0)
                return failed(ZIP_ER_READ);
            // readAt() leaves the position alone, so a failed read does not move it.
            m_position += read;
            return read;
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto *stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &m_error);
            // The macro has already put its error into m_error, so failed() is not needed here.
            if (!stat)
                return -1;
            zip_stat_init(stat);
            stat->size = static_cast<zip_uint64_t>(m_size);
            stat->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&m_error, data, length);
        case ZIP_SOURCE_FREE:
            // libzip gives up the source here, and the object was made with new in open(). The
            // QFile is only referenced and stays open.
            delete this;
            return 0;
        case ZIP_SOURCE_SEEK: {
            // Resolves the start, current and end forms of a seek and refuses a result outside 0
            // to m_size. With a size of 1000, an offset of -22 from the end gives 978.
            const zip_int64_t offset = zip_source_seek_compute_offset(static_cast<zip_uint64_t>(m_position),
                                                                      static_cast<zip_uint64_t>(m_size), data, length,
                                                                      &m_error);
            if (offset < 0)
                return -1;
            m_position = offset;
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return m_position;
        case ZIP_SOURCE_SUPPORTS:
            // The list must end with -1. Without write commands in it, libzip treats the source as
            // read-only.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                                  ZIP_SOURCE_SUPPORTS, -1);
        default:
            return failed(ZIP_ER_OPNOTSUPP);
        }
    }

    // Reads at the current position: from the block when it holds the position, else straight
    // into data for a large read, else into the block refilled from the position.
    qint64 readAt(char *data, qint64 wanted)
    {
        if (wanted <= 0)
            return 0;
        // With a block of 500 bytes starting at 1000, position 1200 gives 200, so up to 300 bytes
        // can be served. A position before the block gives a negative number. A request crossing
        // the block's end gets a short count.
        const qint64 inBlock = m_position - m_blockStart;
        if (inBlock >= 0 && inBlock < m_blockLength) {
            const qint64 count = std::min(wanted, m_blockLength - inBlock);
            std::memcpy(data, m_block.constData() + inBlock, static_cast<size_t>(count));
            return count;
        }
        // The block is left as it is and remains valid for its own range.
        if (wanted >= blockSize)
            return readFile(m_position, data, wanted);
        if (m_block.isEmpty())
            m_block.resize(blockSize);
        const qint64 filled = readFile(m_position, m_block.data(), blockSize);
        if (filled < 0)
            return -1;
        // Near the end of the file filled is below blockSize; at the end it is 0, and that 0 goes
        // back as end of file.
        m_blockStart = m_position;
        m_blockLength = filled;
        const qint64 count = std::min(wanted, filled);
        std::memcpy(data, m_block.constData(), static_cast<size_t>(count));
        return count;
    }

    qint64 readFile(qint64 offset, char *data, qint64 length)
    {
#ifdef _WIN32
        // Moves the file position that all users of this QFile share, so two readers would disturb
        // each other; readsInParallel() is false here for that reason.
        if (!m_file.seek(offset))
            return -1;
        return m_file.read(data, length);
#else
        for (;;) {
            // pread takes its offset as an argument and leaves the descriptor's own untouched,
            // which lets two readers use one file at once. A call interrupted by a signal is
            // repeated.
            const ssize_t read = ::pread(m_file.handle(), data, static_cast<size_t>(length), static_cast<off_t>(offset));
            if (read >= 0 || errno != EINTR)
                return read;
        }
#endif
    }

    // Not owned: the QFile must stay alive until libzip frees this source.
    QFile &m_file;
    const qint64 m_size;
    zip_error_t m_error;
    qint64 m_position = 0;
    QByteArray m_block;
    qint64 m_blockStart = 0;
    qint64 m_blockLength = 0;
};

} // namespace

ZipArchive::ZipArchive(const QString &path)
    : m_path(path)
    , m_file(std::make_unique<QFile>(path))
{
    // Unbuffered, because FileSource does the buffering itself.
    if (!m_file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw FileSystemError(QStringLiteral("Cannot read the archive %1: %2").arg(path, m_file->errorString()));
    m_reading = m_file.get();
    open();
}

// m_file stays null, so destroying this reader does not close the file.
ZipArchive::ZipArchive(const ZipArchive &first, SecondReader)
    : m_path(first.m_path)
    , m_reading(first.m_reading)
{
    open();
}

ZipArchive::ZipArchive(std::unique_ptr<QFile> file, const QString &path)
    : m_path(path)
    , m_file(std::move(file))
{
    if (!m_file || !m_file->isReadable())
        throw FileSystemError(QStringLiteral("Cannot read the archive %1").arg(path));
    m_reading = m_file.get();
    open();
}

void ZipArchive::open()
{
    const QString &path = m_path;
    const qint64 size = m_reading->size();
    m_fileSize = size;
    if (size == 0)
        throw FormatError(QStringLiteral("The file %1 is empty, not a zip archive").arg(path));

    ScopedZipError error;
    auto *reader = new FileSource(*m_reading, size);
    zip_source_t *source = zip_source_function_create(&FileSource::call, reader, &error.error);
    if (!source) {
        // No source exists yet to own the reader. Once creation succeeds, ZIP_SOURCE_FREE deletes
        // it, and a delete here would be a second one.
        delete reader;
        throw FormatError(QStringLiteral("Cannot read the archive %1: %2").arg(path, zipErrorText(&error.error)));
    }
    // On success the archive takes over the source; on failure it stays with the caller, hence the
    // zip_source_free below, which also deletes the reader.
    m_archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error.error);
    if (!m_archive) {
        zip_source_free(source);
        throw FormatError(QStringLiteral("The file %1 is not a zip archive or is damaged (%2); download it again")
                              .arg(path, zipErrorText(&error.error)));
    }
    const zip_int64_t count = zip_get_num_entries(m_archive, 0);
    m_entryCount = count < 0 ? 0 : count;
}

ZipArchive::~ZipArchive()
{
    // Closes without writing and frees the source. m_file is destroyed only after this body, so
    // the reader's reference still holds.
    if (m_archive)
        zip_discard(m_archive);
}

ZipArchive::Entry ZipArchive::entry(qint64 index) const
{
    Entry result;
    // ZIP_FL_ENC_GUESS makes libzip return UTF-8, converting names it takes for another encoding.
    const char *name = zip_get_name(m_archive, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS);
    result.name = name ? QString::fromUtf8(name) : QString();
    result.isDirectory = result.name.endsWith(QLatin1Char('/')) || result.name.endsWith(QLatin1Char('\\'));
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    zip_stat_t stat;
    // Clears the valid bits, so a field libzip did not fill keeps the default in Entry.
    zip_stat_init(&stat);
    if (zip_stat_index(m_archive, static_cast<zip_uint64_t>(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
        result.declaredSize = stat.size;
    if ((stat.valid & ZIP_STAT_COMP_SIZE))
        result.compressedSize = stat.comp_size;
    if ((stat.valid & ZIP_STAT_CRC))
        result.crc = stat.crc;
    if (zip_file_get_external_attributes(m_archive, static_cast<zip_uint64_t>(index), 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX) {
        // Unix hosts keep the mode in the upper 16 bits: 0120777 masked with 0170000 leaves
        // 0120000, a link. Other systems use these bits differently, hence the check on system.
        result.isSymbolicLink = ((attributes >> 16) & unixFileTypeMask) == unixSymbolicLink;
    }
    return result;
}

quint64 ZipArchive::declaredTotal() const
{
    quint64 total = 0;
    for (qint64 index = 0; index < m_entryCount; ++index) {
        const Entry file = entry(index);
        if (file.isDirectory)
            continue;
        // Compares before adding, since the sum itself could wrap: with 10 left below the maximum,
        // a size of 20 gives the maximum.
        total = file.declaredSize > std::numeric_limits<quint64>::max() - total ? std::numeric_limits<quint64>::max()
                                                                                 : total + file.declaredSize;
    }
    return total;
}

void ZipArchive::extractTo(qint64 index, QFile &target)
{
    const Entry stated = entry(index);
    zip_file_t *entryFile = zip_fopen_index(m_archive, static_cast<zip_uint64_t>(index), 0);
    if (!entryFile)
        throw FormatError(QStringLiteral("The archive %1 is damaged: %2")
                              .arg(m_path, QString::fromUtf8(zip_strerror(m_archive))));
    m_buffer.resize(copyBufferSize);
    quint64 written = 0;
    for (;;) {
        // One byte past the declared size is enough to show a lie; more is never inflated.
        const quint64 room = stated.declaredSize - written + 1;
        const auto wanted = static_cast<zip_uint64_t>(
            room == 0 ? m_buffer.size() : std::min<quint64>(room, static_cast<quint64>(m_buffer.size())));
        const zip_int64_t read = zip_fread(entryFile, m_buffer.data(), wanted);
        if (read == 0)
            break;
        if (read < 0) {
            // Copied before zip_fclose, which frees the text along with the entry.
            const QString reason = QString::fromUtf8(zip_file_strerror(entryFile));
            zip_fclose(entryFile);
            throw FormatError(QStringLiteral("The archive %1 is damaged (%2); download it again").arg(m_path, reason));
        }
        written += static_cast<quint64>(read);
        // Tested before the write, so the chunk that goes too far never reaches target.
        if (written > stated.declaredSize) {
            zip_fclose(entryFile);
            throw FormatError(QStringLiteral("The entry \"%1\" inflates past the %2 bytes it declares; the archive "
                                             "is refused")
                                  .arg(stated.name)
                                  .arg(stated.declaredSize));
        }
        // A short write counts as a failure too.
        if (target.write(m_buffer.data(), read) != read) {
            const QString reason = target.errorString();
            zip_fclose(entryFile);
            throw FileSystemError(QStringLiteral("Cannot write %1: %2").arg(target.fileName(), reason));
        }
    }
    zip_fclose(entryFile);
}

} // namespace mosswick
