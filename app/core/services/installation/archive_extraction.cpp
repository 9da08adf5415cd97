#include "archive_extraction.h"

#include "archive_entry_path.h"
#include "core/utils/fs_path.h"

#include <QDir>

#include <filesystem>

namespace mosswick {

namespace {

void createFolder(const QString &path)
{
    std::error_code error;
    std::filesystem::create_directories(toFsPath(path), error);
    if (error)
        throw FileSystemError(QStringLiteral("Cannot create the folder %1: %2").arg(path, describeError(error)));
}

} // namespace

ExtractionSummary extractArchive(ZipArchive &archive, const QString &outputFolder,
                                 const std::function<void(int)> &fileWritten, PathStyle style)
{
    ExtractionSummary summary;
    const QDir output(outputFolder);
    QString lastParentMade;
    for (qint64 index = 0; index < archive.entryCount(); ++index) {
        const ZipArchive::Entry entry = archive.entry(index);
        summary.entryNames.append(entry.name);
        const std::optional<QString> relative = resolveEntryPath(entry.name, style);
        const bool refused = !relative || (relative->isEmpty() && !entry.isDirectory);
        if (refused)
            throw EntryExtractionError(entry.name, entry.isDirectory,
                                       QStringLiteral("The entry \"%1\" would be written outside %2")
                                           .arg(entry.name, outputFolder));
        const QString target = relative->isEmpty() ? outputFolder : output.filePath(*relative);
        try {
            if (entry.isDirectory) {
                createFolder(target);
                ++summary.directories;
                continue;
            }
            const QString parent = QFileInfo(target).path();
            if (parent != lastParentMade) {
                createFolder(parent);
                lastParentMade = parent;
            }
            archive.extractTo(index, target);
        } catch (const Error &failure) {
            throw EntryExtractionError(entry.name, entry.isDirectory, failure.text());
        }
        ++summary.files;
        if (fileWritten)
            fileWritten(summary.files);
    }
    return summary;
}

} // namespace mosswick
