#include "archive_extraction.h"

#include "archive_entry_path.h"
#include "core/utils/fs_path.h"
#include "core/platform/link_safe_folder.h"

#include <QDir>
#include <QSet>
#include <QStorageInfo>

#include <filesystem>

namespace mosswick {

namespace {

// Where the entry goes, relative to the output folder; raises for a name that leaves it.
QString resolvedOrRefused(const ZipArchive::Entry &entry, const QString &outputFolder, PathStyle style)
{
    const std::optional<QString> relative = resolveEntryPath(entry.name, style);
    if (!relative || (relative->isEmpty() && !entry.isDirectory))
        throw EntryExtractionError(entry.name, entry.isDirectory,
                                   QStringLiteral("The entry \"%1\" would be written outside %2").arg(entry.name, outputFolder));
    return *relative;
}

// Before anything is written: no entry, and not the archive as a whole, may be a bomb.
void refuseBombs(const ZipArchive &archive)
{
    for (qint64 index = 0; index < archive.entryCount(); ++index) {
        const ZipArchive::Entry entry = archive.entry(index);
        if (entry.isDirectory)
            continue;
        if (const auto refusal =
                expansionRefusal(QStringLiteral("The entry \"%1\"").arg(entry.name), entry.declaredSize, entry.compressedSize))
            throw FormatError(*refusal);
    }
    if (const auto refusal = expansionRefusal(QStringLiteral("The archive"), archive.declaredTotal(),
                                              quint64(qMax<qint64>(0, archive.fileSize()))))
        throw FormatError(*refusal);
}

void addOnce(QStringList &files, QSet<QString> &seen, const QString &file)
{
    if (!seen.contains(file)) {
        seen.insert(file);
        files.append(file);
    }
}

} // namespace

QStringList plannedFiles(const ZipArchive &archive, const QString &outputFolder, PathStyle style)
{
    if (archive.entryCount() == 0)
        throw FormatError(QStringLiteral("Invalid ZIP file: Empty archive"));
    refuseBombs(archive);
    QStringList files;
    QSet<QString> seen;
    for (qint64 index = 0; index < archive.entryCount(); ++index) {
        const ZipArchive::Entry entry = archive.entry(index);
        const QString relative = resolvedOrRefused(entry, outputFolder, style);
        if (!entry.isDirectory)
            addOnce(files, seen, relative);
    }
    return files;
}

ExtractionSummary extractArchive(ZipArchive &archive, const QString &outputFolder,
                                 const std::function<void(int)> &fileWritten, PathStyle style,
                                 const ExtractionLimits &limits)
{
    // Before anything is written: what the archive declares must fit. Each entry is then held to
    // its own declared size as it inflates, so the declared total bounds the whole output.
    if (const auto refusal = budgetRefusal(archive.declaredTotal(), QStorageInfo(outputFolder).bytesAvailable(), limits))
        throw FormatError(*refusal);
    refuseBombs(archive);
    ExtractionSummary summary;
    LinkSafeFolder output(outputFolder);
    QSet<QString> seen;
    for (qint64 index = 0; index < archive.entryCount(); ++index) {
        const ZipArchive::Entry entry = archive.entry(index);
        const QString relative = resolvedOrRefused(entry, outputFolder, style);
        try {
            if (entry.isDirectory) {
                output.makeFolder(relative);
                ++summary.directories;
                continue;
            }
            const std::unique_ptr<QFile> file = output.createFile(relative);
            try {
                archive.extractTo(index, *file);
                file->close();
            } catch (const Error &) {
                // No partial file stays behind.
                file->close();
                output.removeFile(relative);
                throw;
            }
        } catch (const Error &failure) {
            throw EntryExtractionError(entry.name, entry.isDirectory, failure.text());
        }
        ++summary.files;
        addOnce(summary.writtenFiles, seen, relative);
        if (fileWritten)
            fileWritten(summary.files);
    }
    return summary;
}

} // namespace mosswick
