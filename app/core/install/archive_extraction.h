#pragma once

#include "core/utils/path_style.h"
#include "core/errors.h"
#include "extraction_limits.h"
#include "zip_archive.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace mosswick {

// One entry could not be written; extraction stops there and what was written stays.
class EntryExtractionError : public Error
{
public:
    EntryExtractionError(const QString &entryName, bool isDirectory, const QString &reason)
        : Error(reason)
        , entryName(entryName)
        , isDirectory(isDirectory)
    {
    }
    QString entryName;
    bool isDirectory;
};

struct ExtractionSummary
{
    int files = 0;
    int directories = 0;
    // Each file written, relative to the output folder as its name resolved ('/' between pieces),
    // in the order first written, once each: what the record must list, not what the archive said.
    QStringList writtenFiles;
};

// The files an extraction of the archive writes, as ExtractionSummary::writtenFiles lists them,
// without writing anything. Raises EntryExtractionError for the first entry that would land
// outside the output folder (or on it), and FormatError for an archive without entries.
QStringList plannedFiles(const ZipArchive &archive, const QString &outputFolder, PathStyle style = nativePathStyle());

// Writes every entry of the archive under outputFolder, refusing the archive, before anything is
// written, when an entry's name would land outside it, and refusing any path through a link
// already in the folder. The folders are made first; the files are then written by up to two
// threads at once where the order cannot change the result (else in archive order). Symbolic-link
// entries are written as plain files, never as links. Raises FormatError, before writing anything,
// when the declared total exceeds the limits or the free space, and fails the entry that inflates
// past its declared size (its partial file removed). fileWritten is told the running file count
// after each file, from the thread that wrote it, one call at a time.
ExtractionSummary extractArchive(ZipArchive &archive, const QString &outputFolder,
                                 const std::function<void(int filesSoFar)> &fileWritten = {},
                                 PathStyle style = nativePathStyle(),
                                 const ExtractionLimits &limits = ExtractionLimits::defaults());

} // namespace mosswick
