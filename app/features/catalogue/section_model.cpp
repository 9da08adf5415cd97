/*
 * Turns a catalogue list, a search text and the installed switch into the rows of a Qt list model.
 * Each full list is numbered from zero and the unlisted items are numbered on after it. rowsFor
 * picks numbers from that range, while m_shown holds the matching entries that data and rowCount
 * read. A changed text, switch or record goes through refilter, which edits the rows in place
 * while m_rows still match the current list and otherwise resets. A replaced list arrives in
 * onSourceReplaced, which merges by id, resets, or keeps the old rows during a search. Every path
 * must leave m_rows and m_shown the same length and in the same order.
 */
#include "section_model.h"

#include "features/install_control/install_controller_registry.h"
#include "features/install_control/install_remove_controller.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace mosswick {

SectionModel::SectionModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void SectionModel::setSource(CatalogueList *source)
{
    if (m_source == source)
        return;
    // Drops every connection from the old list, so a later replacement there can't rebuild these
    // rows. m_source is a QPointer, so a destroyed list already reads as null here.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source)
        connect(m_source, &CatalogueList::replaced, this, &SectionModel::onSourceReplaced);
    watchRegistry();
    Q_EMIT sourceChanged();
    onSourceReplaced();
}

InstallControllerRegistry *SectionModel::registry() const
{
    return m_source ? m_source->controllers() : nullptr;
}

// The registry is reached through the source, so it is looked up again whenever the source or its
// content changes. m_watched remembers which one is connected: a repeated call returns early
// instead of connecting twice, which would run onRecordChanged twice per signal.
void SectionModel::watchRegistry()
{
    InstallControllerRegistry *controllers = registry();
    if (m_watched == controllers)
        return;
    if (m_watched)
        disconnect(m_watched, nullptr, this, nullptr);
    m_watched = controllers;
    if (!controllers)
        return;
    connect(controllers, &InstallControllerRegistry::installedChanged, this, &SectionModel::onRecordChanged);
    connect(controllers, &InstallControllerRegistry::updatingAllChanged, this, &SectionModel::updatingAllChanged);
}

int SectionModel::updateCount() const
{
    const InstallControllerRegistry *controllers = registry();
    return controllers && m_itemKind != ItemKind::None ? controllers->updateCount(m_itemKind) : 0;
}

bool SectionModel::updatingAll() const
{
    const InstallControllerRegistry *controllers = registry();
    return controllers && m_itemKind != ItemKind::None && controllers->isUpdatingAll(m_itemKind);
}

void SectionModel::updateAll()
{
    if (InstallControllerRegistry *controllers = registry(); controllers && m_itemKind != ItemKind::None)
        controllers->updateAll(m_itemKind);
}

void SectionModel::setInstalledOnly(bool value)
{
    if (m_installedOnly == value)
        return;
    m_installedOnly = value;
    Q_EMIT installedOnlyChanged();
    refilter();
}

// m_unlistedLower is rebuilt together with m_unlisted and must stay parallel to it, because
// rowsFor reads both with the same index. Without a registry or a kind the list becomes empty,
// which also counts as a change if it held items before.
bool SectionModel::updateUnlisted()
{
    CatalogueEntries unlisted;
    if (InstallControllerRegistry *controllers = registry(); controllers && m_itemKind != ItemKind::None)
        unlisted = controllers->unlisted(m_itemKind);
    if (unlisted == m_unlisted)
        return false;
    m_unlisted = std::move(unlisted);
    m_unlistedLower.clear();
    for (const CatalogueEntry &entry : std::as_const(m_unlisted))
        m_unlistedLower.append(entry.title.toLower());
    return true;
}

void SectionModel::onRecordChanged()
{
    Q_EMIT updateCountChanged();
    // Rows past the full list name unlisted items by position: a changed list of them is shown anew.
    const qsizetype listed = m_source ? m_source->count() : 0;
    // Needs the rows as they stand before the unlisted items are refreshed. With 10 listed items,
    // a shown row 12 means the third unlisted item, and that may be another item after the
    // refresh.
    const bool showsUnlisted = std::any_of(m_rows.cbegin(), m_rows.cend(), [listed](qsizetype row) { return row >= listed; });
    // updateUnlisted stands first so that it runs even when no unlisted row is shown; with the
    // operands swapped, the short circuit would leave m_unlisted stale.
    if (updateUnlisted() && showsUnlisted)
        m_rowsCurrent = false;
    if (m_installedOnly)
        refilter();
}

void SectionModel::refilter()
{
    // The rows are worked out against the current list in both cases. Only a comparison with
    // m_rows needs both to number the same list, hence the check of m_rowsCurrent.
    QList<qsizetype> rows = rowsFor(m_searchText);
    if (m_rowsCurrent)
        showRows(rows);
    else
        reset(std::move(rows));
}

// With 10 listed items, row 4 is the list's fifth entry and row 12 is m_unlisted.at(2). The row
// must come from the current list and the current unlisted items, since neither at() tolerates an
// index out of range.
const CatalogueEntry &SectionModel::entryAt(qsizetype row) const
{
    const qsizetype listed = m_source ? m_source->count() : 0;
    return row < listed ? m_source->entries().at(row) : m_unlisted.at(row - listed);
}

QList<qsizetype> SectionModel::rowsFor(const QString &text) const
{
    if (!m_source)
        return {};
    QList<qsizetype> rows = matchingRows(*m_source, text);
    if (!m_installedOnly)
        return rows;
    const InstallControllerRegistry *controllers = registry();
    const CatalogueEntries &entries = m_source->entries();
    // Runs before unlisted rows are appended, so each row here is a valid index into entries.
    // Without a registry nothing counts as recorded and all listed rows go.
    rows.removeIf([&](qsizetype row) { return !controllers || !controllers->isRecorded(m_itemKind, entries.at(row).id); });
    const QString needle = text.toLower();
    // Unlisted rows start at entries.size(), so appending them keeps the result ascending, which
    // showRows relies on.
    for (qsizetype i = 0; i < m_unlisted.size(); ++i) {
        if (needle.isEmpty() || m_unlistedLower.at(i).contains(needle))
            rows.append(entries.size() + i);
    }
    return rows;
}

void SectionModel::setItemKind(ItemKind::Value kind)
{
    if (m_itemKind == kind)
        return;
    m_itemKind = kind;
    Q_EMIT itemKindChanged();
    onRecordChanged();
    // Of the roles, only the controller depends on the kind, so views need not read the others
    // again. The check for an empty list avoids a range ending at row -1.
    if (!m_shown.isEmpty())
        Q_EMIT dataChanged(index(0), index(count() - 1), {ControllerRole});
}

void SectionModel::onSourceReplaced()
{
    watchRegistry();
    Q_EMIT fullCountChanged();
    Q_EMIT updateCountChanged();
    // The catalogue decides which recorded items it no longer lists.
    updateUnlisted();
    // The shown cards read from m_shown and not from the source, so they stay readable although
    // m_rows now number a list that is gone.
    if (!m_searchText.isEmpty()) {
        // The search result stays until the next change of the search text.
        m_rowsCurrent = false;
        return;
    }
    if (m_installedOnly) {
        // The rows of the installed view name positions in the old list.
        reset(rowsFor(m_searchText));
        return;
    }
    // Merging works from m_shown alone, so it does not matter whether m_rows are current. An empty
    // side has no cards to keep and takes the reset below.
    if (!m_shown.isEmpty() && m_source && m_source->count() > 0 && mergeInPlace())
        return;
    QList<qsizetype> rows;
    if (m_source) {
        rows.reserve(m_source->count());
        for (qsizetype i = 0; i < m_source->count(); ++i)
            rows.append(i);
    }
    reset(std::move(rows));
}

// All checks come before the first change, so a false return leaves the model untouched for the
// caller's reset.
bool SectionModel::mergeInPlace()
{
    const CatalogueEntries &next = m_source->entries();
    QHash<qint64, qsizetype> nextAt;
    nextAt.reserve(next.size());
    for (qsizetype i = 0; i < next.size(); ++i) {
        if (nextAt.contains(next.at(i).id))
            return false;
        nextAt.insert(next.at(i).id, i);
    }
    // The items in both lists must keep their order, and no shown id may come twice.
    QSet<qint64> shownIds;
    qsizetype last = -1;
    for (const CatalogueEntry &entry : std::as_const(m_shown)) {
        if (shownIds.contains(entry.id))
            return false;
        shownIds.insert(entry.id);
        const auto at = nextAt.constFind(entry.id);
        if (at == nextAt.constEnd())
            continue;
        // Shown A, B, C against a new list C, A: A is found at 1, then C at 0, which is less than
        // 1, so the merge is refused.
        if (*at < last)
            return false;
        last = *at;
    }
    const int before = count();
    // The cards whose items are gone, as runs from the end.
    for (qsizetype i = m_shown.size() - 1; i >= 0;) {
        if (nextAt.contains(m_shown.at(i).id)) {
            --i;
            continue;
        }
        qsizetype first = i;
        while (first > 0 && !nextAt.contains(m_shown.at(first - 1).id))
            --first;
        beginRemoveRows({}, int(first), int(i));
        m_shown.remove(first, i - first + 1);
        endRemoveRows();
        i = first - 1;
    }
    // The new items, as runs at their places; the shown cards are then the new list's, in order.
    for (qsizetype position = 0; position < next.size();) {
        if (position < m_shown.size() && m_shown.at(position).id == next.at(position).id) {
            ++position;
            continue;
        }
        qsizetype end = position;
        while (end < next.size() && !shownIds.contains(next.at(end).id))
            ++end;
        beginInsertRows({}, int(position), int(end - 1));
        m_shown = m_shown.first(position) + next.sliced(position, end - position) + m_shown.sliced(position);
        endInsertRows();
        position = end;
    }
    // The cards that stay take the new values (a link, a version); their delegates are kept.
    for (qsizetype i = 0; i < next.size(); ++i) {
        if (m_shown.at(i) == next.at(i))
            continue;
        m_shown[i] = next.at(i);
        Q_EMIT dataChanged(index(int(i)), index(int(i)));
    }
    m_rows.resize(next.size());
    for (qsizetype i = 0; i < next.size(); ++i)
        m_rows[i] = i;
    m_rowsCurrent = true;
    if (before != count())
        Q_EMIT countChanged();
    return true;
}

void SectionModel::filter(const QString &text)
{
    if (m_searchText != text) {
        m_searchText = text;
        Q_EMIT searchTextChanged();
    }
    // Runs even for an unchanged text, so searching again for the same words takes over a list
    // that was kept back.
    refilter();
}

CatalogueEntries SectionModel::filterList(const CatalogueList &list, const QString &text)
{
    CatalogueEntries result;
    for (qsizetype row : matchingRows(list, text))
        result.append(list.entries().at(row));
    return result;
}

QList<qsizetype> SectionModel::matchingRows(const CatalogueList &list, const QString &text)
{
    const QString needle = text.toLower();
    const QStringList &titles = list.lowerTitles();
    QList<qsizetype> rows;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        if (needle.isEmpty() || titles.at(i).contains(needle))
            rows.append(i);
    }
    return rows;
}

void SectionModel::reset(QList<qsizetype> rows)
{
    const int before = count();
    beginResetModel();
    m_rows = std::move(rows);
    m_shown.clear();
    m_shown.reserve(m_rows.size());
    for (qsizetype row : std::as_const(m_rows))
        m_shown.append(entryAt(row));
    // The rows were just read from the current source, so later filters may compare against them
    // again.
    m_rowsCurrent = true;
    endResetModel();
    if (before != count())
        Q_EMIT countChanged();
}

// From rows 0, 2, 3, 5 to 2, 4, 5: positions 2 and 0 are removed, leaving 2, 5; then 4 is inserted
// at position 1. Cards 2 and 5 are never touched. Valid only while m_rows number the current list.
void SectionModel::showRows(const QList<qsizetype> &rows)
{
    const int before = count();
    // Both lists are ascending rows of the same full list. First the rows that go, as runs from
    // the end so that earlier positions stay valid.
    QList<qsizetype> gone;
    // j only moves forward, since both lists ascend, so finding the rows that go takes a single
    // pass.
    for (qsizetype i = 0, j = 0; i < m_rows.size(); ++i) {
        while (j < rows.size() && rows.at(j) < m_rows.at(i))
            ++j;
        if (j >= rows.size() || rows.at(j) != m_rows.at(i))
            gone.append(i);
    }
    for (qsizetype k = gone.size() - 1; k >= 0;) {
        const qsizetype last = gone.at(k);
        qsizetype first = last;
        while (k > 0 && gone.at(k - 1) == first - 1)
            first = gone.at(--k);
        --k;
        beginRemoveRows({}, int(first), int(last));
        m_rows.remove(first, last - first + 1);
        m_shown.remove(first, last - first + 1);
        endRemoveRows();
    }
    // Then the rows that come, as runs at their places.
    for (qsizetype position = 0, j = 0; j < rows.size();) {
        if (position < m_rows.size() && m_rows.at(position) == rows.at(j)) {
            ++position;
            ++j;
            continue;
        }
        qsizetype end = j;
        // The run ends at the next row that is already shown; once position is past the shown
        // rows, it takes all that remain.
        while (end < rows.size() && (position >= m_rows.size() || rows.at(end) != m_rows.at(position)))
            ++end;
        // One splice per run: inserting entry by entry would move the tail once per entry.
        QList<qsizetype> runRows = rows.sliced(j, end - j);
        CatalogueEntries runEntries;
        runEntries.reserve(runRows.size());
        for (qsizetype row : std::as_const(runRows))
            runEntries.append(entryAt(row));
        // The view is told the inclusive range before either list changes; both are then spliced
        // alike so that a position means the same card in each.
        beginInsertRows({}, int(position), int(position + end - j - 1));
        m_rows = m_rows.first(position) + runRows + m_rows.sliced(position);
        m_shown = m_shown.first(position) + runEntries + m_shown.sliced(position);
        endInsertRows();
        position += end - j;
        j = end;
    }
    if (before != count())
        Q_EMIT countChanged();
}

int SectionModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant SectionModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const CatalogueEntry &entry = m_shown.at(index.row());
    switch (role) {
    case ItemIdRole:
        return entry.id;
    case TitleRole:
        return entry.title;
    case VersionRole:
        return entry.version;
    case LinkDownloadRole:
        return entry.linkDownload;
    case BannerImageRole:
        return entry.bannerImage;
    case ListedRole:
        return !m_source || index.row() >= count() || m_rows.value(index.row()) < m_source->count();
    case SizeRole:
        return entry.size;
    case ImageDescRole:
        return entry.imageDesc;
    case ControllerRole:
        // Asked only for the cards a view makes, so controllers exist only for items once shown.
        if (!m_source || m_itemKind == ItemKind::None || !m_source->controllers())
            return QVariant::fromValue<InstallRemoveController *>(nullptr);
        return QVariant::fromValue(m_source->controllers()->controllerFor(m_itemKind, entry.id, entry.version,
                                                                          entry.linkDownload, entry.sha256, entry.size));
    default:
        return {};
    }
}

QHash<int, QByteArray> SectionModel::roleNames() const
{
    return {{ItemIdRole, "itemId"},
            {TitleRole, "title"},
            {VersionRole, "version"},
            {LinkDownloadRole, "linkDownload"},
            {BannerImageRole, "bannerImage"},
            {ControllerRole, "controller"},
            {ListedRole, "listed"},
            {SizeRole, "size"},
            {ImageDescRole, "imageDesc"}};
}

} // namespace mosswick
