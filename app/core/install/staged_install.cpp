#include "staged_install.h"

#include "archive_entry_path.h"
#include "removal_scope.h"
#include "core/errors.h"
#include "core/utils/fs_path.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>

#ifdef _WIN32
#include "core/platform/linked_path.h"
#else
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace mosswick {

namespace fs = std::filesystem;

namespace {

// The journal: the top-level entries being swapped, one per line, written before the first move.
const QString journalName = QStringLiteral("swap");
// Written once every entry is in place: from then on only the clear-up is left.
const QString doneName = QStringLiteral("done");
const QString newName = QStringLiteral("new");
const QString oldName = QStringLiteral("old");

QString child(const QString &folder, const QString &name)
{
    return QDir(folder).filePath(name);
}

bool present(const QString &path)
{
    std::error_code error;
    return fs::symlink_status(toFsPath(path), error).type() != fs::file_type::not_found && !error;
}

void removeAll(const QString &path)
{
    std::error_code error;
    fs::remove_all(toFsPath(path), error);
    if (error)
        throw FileSystemError(QStringLiteral("Cannot remove %1: %2").arg(path, describeError(error)));
}

void moveEntry(const QString &from, const QString &to)
{
    std::error_code error;
    fs::rename(toFsPath(from), toFsPath(to), error);
    if (error)
        throw FileSystemError(QStringLiteral("Cannot move %1 to %2: %3").arg(from, to, describeError(error)));
}

void writeMarker(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw FileSystemError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

// Only a staging folder this process's user made, and that nobody else can write, tells the truth
// about a killed install: a journal anyone else could have written would name what to move back.
bool isOwnStagingFolder(const QString &stage)
{
#ifdef _WIN32
    return !firstLinkedPiece(stage) && QFileInfo(stage).isDir();
#else
    struct stat status {};
    if (::lstat(QFile::encodeName(stage).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    return status.st_uid == ::geteuid() && (status.st_mode & 0022) == 0;
#endif
}

// Made for this install alone, with no access for anyone else.
void makeStagingFolder(const QString &stage)
{
#ifdef _WIN32
    if (!QDir().mkdir(stage))
        throw FileSystemError(QStringLiteral("Cannot create the folder %1").arg(stage));
#else
    if (::mkdir(QFile::encodeName(stage).constData(), 0700) != 0)
        throw FileSystemError(
            QStringLiteral("Cannot create the folder %1: %2").arg(stage, QString::fromLocal8Bit(std::strerror(errno))));
#endif
}

QStringList journalEntries(const QString &stage)
{
    QFile journal(child(stage, journalName));
    if (!journal.open(QIODevice::ReadOnly))
        return {};
    QStringList entries = QString::fromUtf8(journal.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The journal lies in a folder an attacker may write to: only plain names are followed.
    entries.removeIf([](const QString &name) {
        return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QLatin1String("..") ||
               name == QLatin1String(".");
    });
    return entries;
}

// Puts the previous version's entries back and removes what the new one had already put in place.
void rollBack(const QString &stage, const QString &target, const QStringList &entries)
{
    for (const QString &name : entries) {
        const QString placed = child(target, name);
        const QString previous = child(child(stage, oldName), name);
        if (present(previous)) {
            if (present(placed))
                removeAll(placed);
            moveEntry(previous, placed);
        } else if (!present(child(child(stage, newName), name)) && present(placed)) {
            // Moved in, and nothing was there before it.
            removeAll(placed);
        }
    }
}

QStringList topLevelEntries(ZipArchive &archive, PathStyle style)
{
    QStringList names;
    for (qint64 index = 0; index < archive.entryCount(); ++index) {
        const ZipArchive::Entry entry = archive.entry(index);
        const std::optional<QString> relative = resolveEntryPath(entry.name, style);
        if (!relative || relative->isEmpty())
            continue; // refused or the folder itself: extractArchive decides
        const QString top = relative->section(QLatin1Char('/'), 0, 0);
        if (top.startsWith(StagedInstall::stagingPrefix()))
            throw EntryExtractionError(entry.name, entry.isDirectory,
                                       QStringLiteral("The entry \"%1\" has a reserved name").arg(entry.name));
        if (!names.contains(top))
            names.append(top);
    }
    return names;
}

} // namespace

QString StagedInstall::stagingPrefix()
{
    return QStringLiteral(".mosswick-staging-");
}

QString StagedInstall::stagingFolder(const QString &targetFolder, const QStringList &topLevelEntries)
{
    QStringList sorted = topLevelEntries;
    sorted.sort();
    const QByteArray tag =
        QCryptographicHash::hash(sorted.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return child(targetFolder, stagingPrefix() + QString::fromLatin1(tag));
}

StagedInstall::Swapped StagedInstall::swapIn(ZipArchive &archive, const QString &targetFolder,
                                             const std::function<void(int)> &fileWritten, PathStyle style)
{
    const QStringList entries = topLevelEntries(archive, style);
    const QString stage = stagingFolder(targetFolder, entries);
    // What a killed install of the same item left goes first.
    recover(stage, targetFolder);

    const QString fresh = child(stage, newName);
    ExtractionSummary summary;
    try {
        makeStagingFolder(stage);
        if (!QDir().mkdir(fresh) || !QDir().mkdir(child(stage, oldName)))
            throw FileSystemError(QStringLiteral("Cannot create the folder %1").arg(fresh));
        summary = extractArchive(archive, fresh, fileWritten, style);
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(toFsPath(stage), ignored);
        throw;
    }

    try {
        writeMarker(child(stage, journalName), entries.join(QLatin1Char('\n')).toUtf8() + '\n');
        for (const QString &name : entries) {
            const QString placed = child(targetFolder, name);
            if (present(placed))
                moveEntry(placed, child(child(stage, oldName), name));
            moveEntry(child(fresh, name), placed);
        }
        writeMarker(child(stage, doneName), QByteArray());
    } catch (...) {
        try {
            rollBack(stage, targetFolder, entries);
            removeAll(stage);
        } catch (...) {
            // The journal stays, so the next install of the item finishes the roll-back.
        }
        throw;
    }
    return Swapped{stage, targetFolder, summary};
}

void StagedInstall::commit(const Swapped &swapped)
{
    // The new version is in place; the previous one is only in the staging folder now.
    std::error_code ignored;
    fs::remove_all(toFsPath(swapped.stagingFolder), ignored);
}

void StagedInstall::revert(const Swapped &swapped)
{
    // Without the mark a killed revert is finished as a roll-back, not taken for a finished install.
    const QString done = child(swapped.stagingFolder, doneName);
    if (!QFile::remove(done) && present(done))
        throw FileSystemError(QStringLiteral("Cannot remove %1").arg(done));
    rollBack(swapped.stagingFolder, swapped.targetFolder, journalEntries(swapped.stagingFolder));
    removeAll(swapped.stagingFolder);
}

QString StagedInstall::stagingFolderOfFiles(const QString &targetFolder, const QStringList &installedFiles,
                                           PathStyle style)
{
    const QString folder = lexicallyNormal(targetFolder, style);
    const QChar separator = separatorOf(style);
    const qsizetype prefix = folder.endsWith(separator) ? folder.size() : folder.size() + 1;
    QStringList entries;
    for (const QString &file : installedFiles) {
        const QString path = lexicallyNormal(file, style);
        if (!isStrictlyInside(path, folder, style))
            continue;
        const QString top = path.mid(prefix).section(separator, 0, 0);
        if (!top.isEmpty() && !entries.contains(top))
            entries.append(top);
    }
    return entries.isEmpty() ? QString() : stagingFolder(targetFolder, entries);
}

ExtractionSummary StagedInstall::install(ZipArchive &archive, const QString &targetFolder,
                                         const std::function<void(int)> &fileWritten, PathStyle style)
{
    const Swapped swapped = swapIn(archive, targetFolder, fileWritten, style);
    commit(swapped);
    return swapped.summary;
}

void StagedInstall::recover(const QString &stagingFolder, const QString &targetFolder)
{
    if (!present(stagingFolder))
        return;
    if (isOwnStagingFolder(stagingFolder) && present(child(stagingFolder, journalName)) &&
        !present(child(stagingFolder, doneName)))
        rollBack(stagingFolder, targetFolder, journalEntries(stagingFolder));
    removeAll(stagingFolder);
}

void StagedInstall::recoverAll(const QString &targetFolder)
{
    const QStringList stages = QDir(targetFolder).entryList({stagingPrefix() + QLatin1Char('*')},
                                                             QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : stages)
        recover(child(targetFolder, name), targetFolder);
}

} // namespace mosswick
