/*
 * Takes a pack out of use in a way that can be undone. hold renames its folder into a fresh slot
 * beside the packs folder and then takes its entry from the record; the resulting HeldPack goes
 * either to restore, which reverses both, or to discard, which deletes the slot. Folder and record
 * change in separate steps, so hold and restore each try to reverse the rename when the record
 * step fails. Slots that remain are found by leftovers and deleted by completeRemovals.
 */
#include "pack_holding.h"

#include "core/errors.h"
#include "core/platform/private_folder.h"
#include "core/utils/console.h"
#include "core/utils/fs_path.h"
#include "core/utils/worker_call.h"
#include "delete_file.h"
#include "uninstall_path_rules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <QTemporaryDir>
#else
#include <cerrno>
#include <cstdlib>
#include <cstring>
#endif

#include <filesystem>
#include <system_error>

namespace mosswick {

namespace {

// A new folder of the removal's own in the holding folder, owner-only, under a name nobody can
// have prepared.
QString makeSlot(const QString &holding)
{
    PrivateFolder::ensure(holding);
    const QString pattern = QDir(holding).filePath(QStringLiteral("removal-XXXXXX"));
#ifdef Q_OS_WIN
    QTemporaryDir made(pattern);
    if (!made.isValid())
        throw FileSystemError(QStringLiteral("Cannot make a folder in %1: %2").arg(holding, made.errorString()));
    // Otherwise the destructor of made would delete the folder on return.
    made.setAutoRemove(false);
    return made.path();
#else
    // mkdtemp overwrites the X characters in this buffer, so it must be writable and afterwards
    // holds the real name.
    QByteArray name = QFile::encodeName(pattern);
    if (::mkdtemp(name.data()) == nullptr)
        throw FileSystemError(QStringLiteral("Cannot make a folder in %1: %2")
                                  .arg(holding, QString::fromLocal8Bit(std::strerror(errno))));
    return QFile::decodeName(name);
#endif
}

// A plain rename, never a copy: a move to another volume fails here instead.
std::error_code renameFolder(const QString &from, const QString &to)
{
    std::error_code error;
    std::filesystem::rename(toFsPath(from), toFsPath(to), error);
    return error;
}

// A link with a missing target still takes up the name, though exists() alone would report it
// free.
bool occupied(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QString PackHolding::folderFor(const QString &packsFolder)
{
    // cleanPath drops a trailing slash, with which dir() would give the packs folder itself: both
    // "/a/Packs" and "/a/Packs/" lead to "/a/TallowMereHeld". A sibling folder is normally on the
    // same volume, which the rename needs.
    const QFileInfo packs(QDir::cleanPath(packsFolder));
    return QDir::toNativeSeparators(packs.dir().filePath(QStringLiteral("TallowMereHeld")));
}

// Each empty answer is given while the pack is still in its place and before its entry is taken
// from the record.
QCoro::Task<std::optional<HeldPack>> PackHolding::hold(QString recordFile, QString type, qint64 id, QString packsFolder)
{
    if (!QFileInfo::exists(recordFile))
        co_return std::nullopt;
    const QStringList files = co_await InstalledRecord::files(recordFile, type, id);
    if (files.isEmpty())
        co_return std::nullopt;
    // The same rules as the removal itself: only a folder of the pack's own, directly below the
    // packs folder, named by a record that names nothing outside it.
    constexpr PathStyle style = nativePathStyle();
    QStringList normalised;
    for (const QString &path : files) {
        const std::optional<QString> inside = insidePacksFolder(path, packsFolder, style);
        if (!inside)
            co_return std::nullopt;
        normalised.append(*inside);
    }
    const std::optional<QString> root = findPackageRootDirectory(normalised, packsFolder, style);
    if (!root)
        co_return std::nullopt;
    const QFileInfo rootInfo(*root);
    // isDir() follows links, so a linked root passes the first test; renaming it would move the
    // link and not the pack's files.
    if (!rootInfo.isDir() || rootInfo.isSymLink() || rootInfo.isJunction())
        co_return std::nullopt;

    QString slot;
    try {
        slot = makeSlot(folderFor(packsFolder));
    } catch (const std::exception &failure) {
        consoleLine(QStringLiteral("Cannot hold the pack for undo: ") + QString::fromUtf8(failure.what()));
        co_return std::nullopt;
    }
    // The pack keeps its folder name inside the slot: "Packs/Foo" becomes "removal-XXXXXX/Foo",
    // with the X characters replaced.
    const QString heldRoot = QDir::toNativeSeparators(QDir(slot).filePath(rootInfo.fileName()));
    if (const std::error_code error = renameFolder(*root, heldRoot)) {
        consoleLine(QStringLiteral("Cannot move %1 aside for undo (%2); removing it at once").arg(*root, describeError(error)));
        // rmdir removes only an empty folder, which the slot still is after the failed rename.
        QDir().rmdir(slot);
        co_return std::nullopt;
    }

    // The entry is taken only after the folder has moved, so a failed rename leaves the record as
    // it was. If moving back fails below, the slot stays, because it then holds the pack.
    HeldPack held{slot, heldRoot, *root, type, id, std::nullopt};
    try {
        held.recorded = co_await InstalledRecord::take(recordFile, type, id);
    } catch (const std::exception &) {
        // The record still names the pack: it must stay where the record says.
        if (const std::error_code error = renameFolder(heldRoot, *root))
            consoleLine(QStringLiteral("Cannot move %1 back: %2").arg(heldRoot, describeError(error)));
        else
            QDir().rmdir(slot);
        throw;
    }
    co_return held;
}

QCoro::Task<> PackHolding::restore(HeldPack held, QString recordFile)
{
    // Without the entry there is nothing to put back, so this is settled before the folder moves.
    if (!held.recorded)
        throw Error(QStringLiteral("the pack is no longer recorded"));
    // Checked first because a POSIX rename silently replaces an empty folder of that name.
    if (occupied(held.originalRoot))
        throw Error(QStringLiteral("its folder has been taken by another install"));
    if (const std::error_code error = renameFolder(held.heldRoot, held.originalRoot))
        throw FileSystemError(QStringLiteral("cannot move its folder back: %1").arg(describeError(error)));
    // A false answer and an exception both end with restored unset, so one rollback below serves
    // both.
    bool restored = false;
    QString failure;
    try {
        restored = co_await InstalledRecord::putBack(recordFile, held.type, held.id, *held.recorded);
        if (!restored)
            failure = QStringLiteral("it has been installed again");
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (restored) {
        QDir().rmdir(held.slot);
        co_return;
    }
    // Back into the holding folder, so that the record and the disk agree again.
    if (const std::error_code error = renameFolder(held.originalRoot, held.heldRoot))
        consoleLine(QStringLiteral("Cannot move %1 aside again: %2").arg(held.originalRoot, describeError(error)));
    // After a successful move back, held describes the disk correctly again and can still be
    // restored or discarded.
    throw Error(failure);
}

QCoro::Task<QString> PackHolding::discard(HeldPack held)
{
    try {
        // The whole slot is deleted, not just heldRoot inside it, so no empty folder stays behind.
        auto remove = [slot = held.slot] { removeFolderForGood(slot); };
        co_await runOnWorker(std::move(remove));
    } catch (const std::exception &failure) {
        consoleLine(QStringLiteral("ERROR deleting held pack: ") + QString::fromUtf8(failure.what()));
        co_return QString::fromUtf8(failure.what());
    }
    co_return QString();
}

QStringList PackHolding::leftovers(const QString &packsFolder)
{
    const QString holding = folderFor(packsFolder);
    // Returns before ensure is called, so merely looking for leftovers does not set up a holding
    // folder.
    if (!occupied(holding))
        return {};
    try {
        // Only a folder of ours: deleting through someone's link could reach anything.
        PrivateFolder::ensure(holding);
    } catch (const std::exception &failure) {
        consoleLine(QString::fromUtf8(failure.what()));
        return {};
    }
    QStringList entries;
    const QDir dir(holding);
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        entries.append(QDir::toNativeSeparators(dir.filePath(name)));
    return entries;
}

int PackHolding::completeRemovals(const QStringList &entries)
{
    int removed = 0;
    // A failed entry is reported and passed over: with three entries and the second failing, the
    // answer is 2.
    for (const QString &entry : entries) {
        try {
            removeFolderForGood(entry);
            ++removed;
        } catch (const std::exception &failure) {
            consoleLine(QStringLiteral("Cannot complete an uninstall: ") + QString::fromUtf8(failure.what()));
        }
    }
    return removed;
}

// leftovers cannot tell an abandoned slot from one whose HeldPack is still in use, so after this
// call such a pack can no longer be restored.
int PackHolding::completeAll(const QString &packsFolder)
{
    return completeRemovals(leftovers(packsFolder));
}

} // namespace mosswick
