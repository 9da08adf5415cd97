#include "archive_extraction.h"

#include "archive_entry_path.h"
#include "core/utils/fs_path.h"
#include "core/platform/link_safe_folder.h"

#include <QDir>
#include <QSet>
#include <QStorageInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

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

namespace {

struct PlannedEntry
{
    qint64 index = 0;
    QString name;
    QString relative;
};

// Writes one file entry; raises EntryExtractionError, with no partial file left behind.
void writeEntry(ZipArchive &archive, LinkSafeFolder &output, const PlannedEntry &planned)
{
    try {
        const std::unique_ptr<QFile> file = output.createFile(planned.relative);
        try {
            archive.extractTo(planned.index, *file);
            file->close();
        } catch (const Error &) {
            file->close();
            output.removeFile(planned.relative);
            throw;
        }
    } catch (const Error &failure) {
        throw EntryExtractionError(planned.name, false, failure.text());
    }
}

// Whether the files come out the same in any order: no name written twice, and no file where
// another entry needs a folder. Archives that fail this are written one entry after another.
bool orderFree(const QList<PlannedEntry> &files, const QList<PlannedEntry> &folders)
{
    QSet<QString> names;
    QSet<QString> folderNames;
    for (const PlannedEntry &folder : folders)
        folderNames.insert(folder.relative);
    for (const PlannedEntry &file : files) {
        if (names.contains(file.relative))
            return false;
        names.insert(file.relative);
        for (qsizetype slash = file.relative.indexOf(QLatin1Char('/')); slash > 0;
             slash = file.relative.indexOf(QLatin1Char('/'), slash + 1))
            folderNames.insert(file.relative.left(slash));
    }
    for (const QString &name : std::as_const(names))
        if (folderNames.contains(name))
            return false;
    return true;
}

// How many threads write files: inflating is most of the work, and each thread inflates its own
// entries through a reader of its own.
int writerCount(qsizetype files)
{
    constexpr int mostWriters = 2;
    if (!ZipArchive::readsInParallel() || files < 2)
        return 1;
    return std::clamp(QThread::idealThreadCount(), 1, mostWriters);
}

} // namespace

ExtractionSummary extractArchive(ZipArchive &archive, const QString &outputFolder,
                                 const std::function<void(int)> &fileWritten, PathStyle style,
                                 const ExtractionLimits &limits)
{
    // Before anything is written: what the archive declares must fit. Each entry is then held to
    // its own declared size as it inflates, so the declared total bounds the whole output.
    if (const auto refusal = budgetRefusal(archive.declaredTotal(), QStorageInfo(outputFolder).bytesAvailable(), limits))
        throw FormatError(*refusal);
    refuseBombs(archive);
    // Every name is resolved before anything is written: one that leaves the folder refuses the
    // archive with nothing written.
    QList<PlannedEntry> folders;
    QList<PlannedEntry> files;
    for (qint64 index = 0; index < archive.entryCount(); ++index) {
        const ZipArchive::Entry entry = archive.entry(index);
        PlannedEntry planned{index, entry.name, resolvedOrRefused(entry, outputFolder, style)};
        (entry.isDirectory ? folders : files).append(std::move(planned));
    }

    ExtractionSummary summary;
    LinkSafeFolder output(outputFolder);
    for (const PlannedEntry &folder : std::as_const(folders)) {
        try {
            output.makeFolder(folder.relative);
        } catch (const Error &failure) {
            throw EntryExtractionError(folder.name, true, failure.text());
        }
        ++summary.directories;
    }

    const int writers = orderFree(files, folders) ? writerCount(files.size()) : 1;
    if (writers == 1) {
        for (const PlannedEntry &file : std::as_const(files)) {
            writeEntry(archive, output, file);
            ++summary.files;
            if (fileWritten)
                fileWritten(summary.files);
        }
    } else {
        // Each writer takes the next entry not yet taken, with a reader and folder handles of its
        // own. After a failure the others stop at their next entry; of the failures met, the one
        // earliest in the archive is reported.
        std::atomic<qsizetype> next{0};
        std::atomic<bool> stop{false};
        std::mutex guard; // the count, fileWritten and the failure
        qsizetype failedAt = files.size();
        std::exception_ptr failure;
        auto write = [&](ZipArchive &reader, LinkSafeFolder *held) {
            qsizetype at = -1;
            try {
                std::optional<LinkSafeFolder> own;
                LinkSafeFolder &into = held ? *held : own.emplace(outputFolder);
                while (!stop.load(std::memory_order_relaxed)) {
                    at = next.fetch_add(1);
                    if (at >= files.size())
                        return;
                    writeEntry(reader, into, files.at(at));
                    const std::lock_guard<std::mutex> locked(guard);
                    ++summary.files;
                    if (fileWritten)
                        fileWritten(summary.files);
                }
            } catch (...) {
                const std::lock_guard<std::mutex> locked(guard);
                if (at < 0 || at < failedAt) {
                    failedAt = qMax<qsizetype>(at, 0);
                    failure = std::current_exception();
                }
                stop = true;
            }
        };
        std::vector<std::unique_ptr<ZipArchive>> readers;
        for (int i = 1; i < writers; ++i)
            readers.push_back(std::make_unique<ZipArchive>(archive, ZipArchive::SecondReader{}));
        std::vector<std::thread> threads;
        for (const std::unique_ptr<ZipArchive> &reader : readers)
            threads.emplace_back([&write, reader = reader.get()] { write(*reader, nullptr); });
        write(archive, &output);
        for (std::thread &thread : threads)
            thread.join();
        if (failure)
            std::rethrow_exception(failure);
    }
    QSet<QString> seen;
    for (const PlannedEntry &file : std::as_const(files))
        addOnce(summary.writtenFiles, seen, file.relative);
    return summary;
}

} // namespace mosswick
