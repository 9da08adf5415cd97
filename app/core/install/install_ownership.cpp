/*
 * Stops an install whose archive would replace a top-level entry that holds another recorded
 * item's files. check() loads the recorded items, lists the archive's top-level names on a worker,
 * and looks for the first name under which another item has a recorded file. A match leaves as an
 * Error with a sentence for the user; without one the coroutine simply ends. The same PathStyle
 * goes through each step, so splitting and comparing follow one set of rules.
 */
#include "install_ownership.h"

#include "archive_entry_path.h"
#include "core/errors.h"
#include "core/utils/worker_call.h"

#include <QSet>

namespace mosswick {

namespace {

// Names from an archive are shown to the user: a long one is cut.
constexpr qsizetype longestShownName = 80;

// Has to agree with the case folding in topLevelEntries, or names merged into one there would be
// told apart in firstConflict.
Qt::CaseSensitivity caseOf(PathStyle style)
{
    return style == PathStyle::Windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
}

// The first piece of `path` below `folder`, or empty when the path does not lie below it.
QString topLevelBelow(const QString &path, const QString &folder, PathStyle style)
{
    // Trailing separators go, so "/ext/" and "/ext" give the same base.
    QString base = folder;
    while (base.size() > 1 && isSeparator(base.back(), style))
        base.chop(1);
    // The separator right after the base keeps siblings out: with the base "/ext", "/extra/a.js"
    // has an "r" there and gives nothing, while "/ext/panel/js/a.js" goes on to give "panel".
    if (!path.startsWith(base, caseOf(style)) || path.size() <= base.size() + 1 || !isSeparator(path.at(base.size()), style))
        return {};
    const QString rest = path.mid(base.size() + 1);
    qsizetype end = 0;
    while (end < rest.size() && !isSeparator(rest.at(end), style))
        ++end;
    // A file directly in the target folder is a top-level entry itself.
    return rest.left(end);
}

QString shown(const QString &name)
{
    return name.size() > longestShownName ? name.left(longestShownName) + QStringLiteral("…") : name;
}

} // namespace

QStringList InstallOwnership::topLevelEntries(const ZipArchive &archive, PathStyle style)
{
    QStringList names;
    QSet<QString> seen;
    for (qint64 index = 0; index < archive.entryCount(); ++index) {
        const std::optional<QString> relative = resolveEntryPath(archive.entry(index).name, style);
        if (!relative || relative->isEmpty())
            continue;
        const QString top = relative->section(QLatin1Char('/'), 0, 0);
        // In the Windows style "Panel/a.js" and "panel/b.js" share one key and the list keeps
        // "Panel", the spelling that came first; otherwise both are listed.
        const QString key = style == PathStyle::Windows ? top.toCaseFolded() : top;
        if (!seen.contains(key)) {
            seen.insert(key);
            names.append(top);
        }
    }
    return names;
}

std::optional<InstallOwnership::Conflict> InstallOwnership::firstConflict(const QList<InstalledRecord::Item> &items,
                                                                          const QString &targetFolder,
                                                                          const QStringList &entries,
                                                                          const QString &type, qint64 id,
                                                                          PathStyle style)
{
    // Entries are the outer loop, so the archive's order, not the record's, decides which conflict
    // is reported.
    for (const QString &entry : entries) {
        for (const InstalledRecord::Item &item : items) {
            // Both must match: an item of another type with the same id is a different owner.
            if (item.type == type && item.id == id)
                continue;
            for (const QString &file : item.files) {
                // A file outside the target folder yields an empty name, which equals no non-empty
                // entry.
                if (topLevelBelow(file, targetFolder, style).compare(entry, caseOf(style)) == 0)
                    return Conflict{entry, item.type, item.id};
            }
        }
    }
    return std::nullopt;
}

QString InstallOwnership::describe(const Conflict &conflict, const QString &title)
{
    const QString owner = title.isEmpty() ? QStringLiteral("the installed %1 %2").arg(conflict.type).arg(conflict.id)
                                          : QStringLiteral("the installed %1 \"%2\"").arg(conflict.type, shown(title));
    // The two-argument arg() fills both places in one pass, so a "%2" inside an archive's name
    // stays plain text.
    return QStringLiteral("\"%1\" already belongs to %2.").arg(shown(conflict.entry), owner);
}

QCoro::Task<> InstallOwnership::check(QString archivePath, QString targetFolder, QString recordFile, QString type,
                                      qint64 id, TitleOf titleOf, PathStyle style)
{
    const QList<InstalledRecord::Item> items = co_await InstalledRecord::items(recordFile);
    // Captured by value, as the lambda runs on a worker. The archive is opened and closed inside
    // it, so it is no longer held when the names come back.
    auto readEntries = [archivePath, style] {
        const ZipArchive archive(archivePath);
        return topLevelEntries(archive, style);
    };
    const QStringList entries = co_await runOnWorker(std::move(readEntries));
    const std::optional<Conflict> conflict = firstConflict(items, targetFolder, entries, type, id, style);
    if (!conflict)
        co_return;
    const QString title = titleOf ? titleOf(conflict->type, conflict->id) : QString();
    throw Error(describe(*conflict, title));
}

} // namespace mosswick
