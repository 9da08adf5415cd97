/*
 * Reads a zip archive through libzip from a memory-mapped file. The constructor maps the file and
 * opens the archive over that mapping, so the file has to stay open for as long as the archive is
 * in use. Entry details come from the archive's own records, and extraction holds each entry to
 * the size it declares. Failures of the archive raise FormatError, and those of the disk
 * FileSystemError.
 */
#include "zip_archive.h"

#include "core/errors.h"

#include <zip.h>

#include <algorithm>
#include <limits>

namespace mosswick {

namespace {

constexpr qsizetype copyBufferSize = 256 * 1024;

// The file-type bits of a Unix mode as archives store them; the same values on every host
// (Windows has no S_IFLNK).
constexpr zip_uint32_t unixFileTypeMask = 0170000;
constexpr zip_uint32_t unixSymbolicLink = 0120000;

QString zipErrorText(zip_error_t *error)
{
    return QString::fromUtf8(zip_error_strerror(error));
}

// Releases the error's memory on every way out of the constructor, including the throws.
class ScopedZipError
{
public:
    ScopedZipError() { zip_error_init(&error); }
    ~ScopedZipError() { zip_error_fini(&error); }
    zip_error_t error;
};

} // namespace

ZipArchive::ZipArchive(const QString &path)
    : m_path(path)
    , m_file(path)
{
    if (!m_file.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("Cannot read the archive %1: %2").arg(path, m_file.errorString()));
    const qint64 size = m_file.size();
    // Checked before mapping, since a file of no bytes cannot be mapped and would be reported as
    // unreadable.
    if (size == 0)
        throw FormatError(QStringLiteral("The file %1 is empty, not a zip archive").arg(path));
    const uchar *data = m_file.map(0, size);
    if (!data)
        throw FileSystemError(QStringLiteral("Cannot read the archive %1: %2").arg(path, m_file.errorString()));

    ScopedZipError error;
    // The 0 tells libzip not to free the data: the mapping belongs to m_file, and libzip reads
    // from it without taking a copy.
    zip_source_t *source = zip_source_buffer_create(data, static_cast<zip_uint64_t>(size), 0, &error.error);
    if (!source)
        throw FormatError(QStringLiteral("Cannot read the archive %1: %2").arg(path, zipErrorText(&error.error)));
    m_archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error.error);
    if (!m_archive) {
        // zip_open_from_source takes over the source only when it succeeds, so after a failure it
        // has to be freed here.
        zip_source_free(source);
        throw FormatError(QStringLiteral("The file %1 is not a zip archive or is damaged (%2); download it again")
                              .arg(path, zipErrorText(&error.error)));
    }
    const zip_int64_t count = zip_get_num_entries(m_archive, 0);
    m_entryCount = count < 0 ? 0 : count;
}

ZipArchive::~ZipArchive()
{
    // Closes the archive without writing anything back. This runs before the members are
    // destroyed, while the mapping is still there.
    if (m_archive)
        zip_discard(m_archive);
}

// Details that libzip cannot supply keep the defaults of Entry, and a name it cannot give becomes
// empty.
ZipArchive::Entry ZipArchive::entry(qint64 index) const
{
    Entry result;
    const char *name = zip_get_name(m_archive, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS);
    result.name = name ? QString::fromUtf8(name) : QString();
    // A trailing backslash counts too, because some Windows tools write it as the separator.
    result.isDirectory = result.name.endsWith(QLatin1Char('/')) || result.name.endsWith(QLatin1Char('\\'));
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_archive, static_cast<zip_uint64_t>(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
        result.declaredSize = stat.size;
    if (zip_file_get_external_attributes(m_archive, static_cast<zip_uint64_t>(index), 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX) {
        // For Unix entries the file mode sits in the upper 16 bits: attributes 0xA1FF0000 shift to
        // 0120777 in octal, and the mask leaves 0120000, a symbolic link.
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
        // The sum stops at the largest quint64 and does not wrap, so huge declared sizes cannot
        // add up to a small total.
        total = file.declaredSize > std::numeric_limits<quint64>::max() - total ? std::numeric_limits<quint64>::max()
                                                                                 : total + file.declaredSize;
    }
    return total;
}

// Writes at the target's current position, so the caller must have opened it for writing. After a
// failure the bytes already written stay in the target.
void ZipArchive::extractTo(qint64 index, QFile &target)
{
    const Entry stated = entry(index);
    zip_file_t *entryFile = zip_fopen_index(m_archive, static_cast<zip_uint64_t>(index), 0);
    if (!entryFile)
        throw FormatError(QStringLiteral("The archive %1 is damaged: %2")
                              .arg(m_path, QString::fromUtf8(zip_strerror(m_archive))));
    // The buffer is a member, so later entries reuse its memory.
    m_buffer.resize(copyBufferSize);
    quint64 written = 0;
    for (;;) {
        // One byte past the declared size is enough to show a lie; more is never inflated.
        const quint64 room = stated.declaredSize - written + 1;
        // For a declared size of 10 the first read asks for 11 bytes; after 10 have come, the next
        // asks for 1 and gets 0, the end. room is 0 only when the largest quint64 is declared and
        // the + 1 wraps, and then the whole buffer is used.
        const auto wanted = static_cast<zip_uint64_t>(
            room == 0 ? m_buffer.size() : std::min<quint64>(room, static_cast<quint64>(m_buffer.size())));
        const zip_int64_t read = zip_fread(entryFile, m_buffer.data(), wanted);
        if (read == 0)
            break;
        if (read < 0) {
            // The text is copied before the close, which frees the handle that it belongs to.
            const QString reason = QString::fromUtf8(zip_file_strerror(entryFile));
            zip_fclose(entryFile);
            throw FormatError(QStringLiteral("The archive %1 is damaged (%2); download it again").arg(m_path, reason));
        }
        written += static_cast<quint64>(read);
        // Checked before the write, so the chunk that goes past the declared size does not reach
        // the target.
        if (written > stated.declaredSize) {
            zip_fclose(entryFile);
            throw FormatError(QStringLiteral("The entry \"%1\" inflates past the %2 bytes it declares; the archive "
                                             "is refused")
                                  .arg(stated.name)
                                  .arg(stated.declaredSize));
        }
        if (target.write(m_buffer.data(), read) != read) {
            const QString reason = target.errorString();
            zip_fclose(entryFile);
            throw FileSystemError(QStringLiteral("Cannot write %1: %2").arg(target.fileName(), reason));
        }
    }
    zip_fclose(entryFile);
}

} // namespace mosswick
