#pragma once

#include "core/record/installed_record.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace mosswick {

// A pack uninstall that can still be taken back: the pack's folder moved aside into the holding
// folder, and the record members it had.
struct HeldPack
{
    // The removal's own folder in the holding folder; deleting it completes the removal.
    QString slot;
    // Where the pack's folder is now (inside slot), and where it was.
    QString heldRoot;
    QString originalRoot;
    QString type;
    qint64 id = 0;
    // The item's record members; none when the record no longer held it when it was moved.
    std::optional<InstalledRecord::TakenItem> recorded;
};

// Pack uninstalls that can be taken back for a while. The pack's folder is renamed into a folder
// of the user's own beside the packs folder (the editor reads every folder in the packs folder,
// so it must leave it), which stays on the same volume: the move is a rename, and so is the way
// back. What stays in the holding folder is deleted for good at the end of the window, or at the
// next start when the process ended first; nothing there is ever put back on its own.
class PackHolding
{
public:
    PackHolding() = delete;

    // "TallowMereHeld" beside the packs folder.
    static QString folderFor(const QString &packsFolder);

    // Moves the recorded pack's folder into the holding folder, then drops the item from the
    // record. Nothing when the pack cannot be held this way (not recorded, no folder of its own
    // below the packs folder, a path outside it, a link, the rename refused, another volume): the
    // caller then removes it as usual, and nothing has changed. Raises when the record cannot be
    // changed; the folder is then back in its place.
    static QCoro::Task<std::optional<HeldPack>> hold(QString recordFile, QString type, qint64 id, QString packsFolder);

    // Moves the folder back and restores the item's record members where they stood. Raises Error
    // saying why when that is not possible (its place has been taken, the item recorded again);
    // the pack then stays held.
    static QCoro::Task<> restore(HeldPack held, QString recordFile);

    // Deletes the held folder for good, on a worker; links inside are removed as links, never
    // followed. Answers why something stayed, or empty. Never raises.
    static QCoro::Task<QString> discard(HeldPack held);

    // What the previous run left in the holding folder: every entry there now. Empty when there
    // is none, or when the holding folder is not one of ours (a link, someone else's).
    static QStringList leftovers(const QString &packsFolder);
    // Deletes the given entries for good (see discard). Answers how many went.
    static int completeRemovals(const QStringList &entries);
    // Both at once: what start-up runs before the home screen acts.
    static int completeAll(const QString &packsFolder);
};

} // namespace mosswick
