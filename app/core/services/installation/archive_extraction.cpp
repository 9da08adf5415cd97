/*
 * Plans and carries out the extraction of a zip archive into a folder. Both passes resolve each
 * entry name through the same check, which refuses a name that leaves the output folder, so the
 * plan and the extraction agree on the paths. Planning writes nothing; extraction works entry by
 * entry, and files written before a failure are not removed here.
 */
#include "archive_extraction.h"

#include "archive_entry_path.h"
#include "core/utils/fs_path.h"

#include <QDir>
#include <QSet>

#include <filesystem>

namespace mosswick {

namespace {

void createFolder(const QString &path)
{
    std::error_code error;
    // An existing folder is no error for create_directories, so asking for the same one again is
    // harmless.
    std::filesystem::create_directories(toFsPath(path), error);
    if (error)
        throw FileSystemError(QStringLiteral("Cannot create the folder %1: %2").arg(path, describeError(error)));
}

// Where the entry goes, relative to the output folder; raises for a name that leaves it.
QString resolvedOrRefused(const ZipArchive::Entry &entry, const QString &outputFolder, PathStyle style)
{
    const std::optional<QString> relative = resolveEntryPath(entry.name, style);
    // An empty path stands for the output folder itself, which a directory entry may name but a
    // file entry may not.
    if (!relative || (relative->isEmpty() && !entry.isDirectory))
        throw EntryExtractionError(entry.name, entry.isDirectory,
                                   QStringLiteral("The entry \"%1\" would be written outside %2").arg(entry.name, outputFolder));
    return *relative;
}

// The set makes the lookup quick, while the list keeps the order in which the files first appear.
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
                                 const std::function<void(int)> &fileWritten, PathStyle style)
{
    ExtractionSummary summary;
    const QDir output(outputFolder);
    QString lastParentMade;
    QSet<QString> seen;
    for (qint64 index = 0; index < archive.entryCount(); ++index) {
        const ZipArchive::Entry entry = archive.entry(index);
        // Resolved outside the try, so a refusal passes on as it is and is not wrapped a second
        // time.
        const QString relative = resolvedOrRefused(entry, outputFolder, style);
        const QString target = relative.isEmpty() ? outputFolder : output.filePath(relative);
        try {
            if (entry.isDirectory) {
                createFolder(target);
                ++summary.directories;
                continue;
            }
            const QString parent = QFileInfo(target).path();
            // Neighbouring entries often share a folder: a/1, a/2, b/1 ask for two folders and not
            // three.
            if (parent != lastParentMade) {
                createFolder(parent);
                lastParentMade = parent;
            }
            archive.extractTo(index, target);
        } catch (const Error &failure) {
            // Wrapped so that the error names the entry that failed as well as the cause.
            throw EntryExtractionError(entry.name, entry.isDirectory, failure.text());
        }
        // Counts writes and not distinct files: two entries with the same path give files = 2 but
        // one item in writtenFiles.
        ++summary.files;
        addOnce(summary.writtenFiles, seen, relative);
        if (fileWritten)
            fileWritten(summary.files);
    }
    return summary;
}

} // namespace mosswick
