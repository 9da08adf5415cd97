#include "zip_archive.h"

#include "core/errors.h"

#include <zip.h>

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
    if (size == 0)
        throw FormatError(QStringLiteral("The file %1 is empty, not a zip archive").arg(path));
    const uchar *data = m_file.map(0, size);
    if (!data)
        throw FileSystemError(QStringLiteral("Cannot read the archive %1: %2").arg(path, m_file.errorString()));

    ScopedZipError error;
    zip_source_t *source = zip_source_buffer_create(data, static_cast<zip_uint64_t>(size), 0, &error.error);
    if (!source)
        throw FormatError(QStringLiteral("Cannot read the archive %1: %2").arg(path, zipErrorText(&error.error)));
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
    if (m_archive)
        zip_discard(m_archive);
}

ZipArchive::Entry ZipArchive::entry(qint64 index) const
{
    Entry result;
    const char *name = zip_get_name(m_archive, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS);
    result.name = name ? QString::fromUtf8(name) : QString();
    result.isDirectory = result.name.endsWith(QLatin1Char('/')) || result.name.endsWith(QLatin1Char('\\'));
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(m_archive, static_cast<zip_uint64_t>(index), 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX) {
        result.isSymbolicLink = ((attributes >> 16) & unixFileTypeMask) == unixSymbolicLink;
    }
    return result;
}

void ZipArchive::extractTo(qint64 index, const QString &targetFile)
{
    zip_file_t *entryFile = zip_fopen_index(m_archive, static_cast<zip_uint64_t>(index), 0);
    if (!entryFile)
        throw FormatError(QStringLiteral("The archive %1 is damaged: %2")
                              .arg(m_path, QString::fromUtf8(zip_strerror(m_archive))));

    QFile target(targetFile);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        zip_fclose(entryFile);
        throw FileSystemError(QStringLiteral("Cannot write %1: %2").arg(targetFile, target.errorString()));
    }
    m_buffer.resize(copyBufferSize);
    for (;;) {
        const zip_int64_t read = zip_fread(entryFile, m_buffer.data(), m_buffer.size());
        if (read == 0)
            break;
        if (read < 0) {
            const QString reason = QString::fromUtf8(zip_file_strerror(entryFile));
            zip_fclose(entryFile);
            target.remove();
            throw FormatError(QStringLiteral("The archive %1 is damaged (%2); download it again").arg(m_path, reason));
        }
        if (target.write(m_buffer.data(), read) != read) {
            const QString reason = target.errorString();
            zip_fclose(entryFile);
            target.remove();
            throw FileSystemError(QStringLiteral("Cannot write %1: %2").arg(targetFile, reason));
        }
    }
    zip_fclose(entryFile);
    target.close();
}

} // namespace mosswick
