/*
 * Presents one catalogue list, whole or narrowed by a title search, as the rows of a QML view. A
 * new source or a replaced list comes in through onSourceReplaced and a search text through
 * filter; both hand their entries to show, which swaps the rows in one model reset. The source
 * stays untouched by a search.
 */
#include "section_model.h"

#include "features/install_control/install_controller_registry.h"
#include "features/install_control/install_remove_controller.h"

namespace mosswick {

SectionModel::SectionModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void SectionModel::setSource(CatalogueList *source)
{
    if (m_source == source)
        return;
    // Without this, a replacement in the old list would still reset the rows of the new one.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source)
        connect(m_source, &CatalogueList::replaced, this, &SectionModel::onSourceReplaced);
    emit sourceChanged();
    onSourceReplaced();
}

void SectionModel::setItemType(const QString &type)
{
    if (m_itemType == type)
        return;
    m_itemType = type;
    emit itemTypeChanged();
    // Controllers are looked up by item type, so views must ask for that role again. An empty
    // model has no last row to name.
    if (!m_shown.isEmpty())
        emit dataChanged(index(0), index(count() - 1), {ControllerRole});
}

// While a search text is set the rows stay as they are; the next call of filter brings in the new
// list.
void SectionModel::onSourceReplaced()
{
    emit fullCountChanged();
    if (m_searchText.isEmpty())
        show(m_source ? m_source->entries() : CatalogueEntries{});
}

void SectionModel::filter(const QString &text)
{
    // Only the signal depends on a changed text: the same text again still filters anew.
    if (m_searchText != text) {
        m_searchText = text;
        emit searchTextChanged();
    }
    if (!m_source)
        show({});
    else
        show(text.isEmpty() ? m_source->entries() : filterList(*m_source, text));
}

// Matches anywhere in the title, in any case: "RE" finds both "Reverb" and "Core". An empty text
// matches every entry.
CatalogueEntries SectionModel::filterEntries(const CatalogueEntries &entries, const QString &text)
{
    const QString needle = text.toLower();
    CatalogueEntries result;
    for (const CatalogueEntry &entry : entries) {
        if (entry.title.toLower().contains(needle))
            result.append(entry);
    }
    return result;
}

CatalogueEntries SectionModel::filterList(const CatalogueList &list, const QString &text)
{
    const QString needle = text.toLower();
    const QStringList &titles = list.lowerTitles();
    CatalogueEntries result;
    // Title i belongs to entry i, which CatalogueList::replace ensures by rebuilding both
    // together.
    for (qsizetype i = 0; i < titles.size(); ++i) {
        if (titles.at(i).contains(needle))
            result.append(list.entries().at(i));
    }
    return result;
}

void SectionModel::show(CatalogueEntries entries)
{
    // Taken before the swap: five rows replaced by five others reset the model but leave
    // countChanged unsent.
    const int before = count();
    beginResetModel();
    m_shown = std::move(entries);
    endResetModel();
    if (before != count())
        emit countChanged();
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
    // Null until source, item type and registry are all there.
    case ControllerRole:
        // Asked only for the cards a view makes, so controllers exist only for items once shown.
        if (!m_source || m_itemType.isEmpty() || !m_source->controllers())
            return QVariant::fromValue<InstallRemoveController *>(nullptr);
        return QVariant::fromValue(
            m_source->controllers()->controllerFor(m_itemType, entry.id, entry.version, entry.linkDownload, entry.sha256));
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
            {ControllerRole, "controller"}};
}

} // namespace mosswick
