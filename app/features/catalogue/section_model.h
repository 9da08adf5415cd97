#pragma once

#include "catalogue_list.h"
#include "core/record/item_kind.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace mosswick {

class InstallControllerRegistry;

// The cards a section shows: its full list, or the titles matching its search text. A new full
// list is taken over at once only while the search text is empty; otherwise at the next search.
// A search filters the list it already shows: it removes and inserts rows, so the cards that
// stay are kept as they are (no reset, no remade cards, no jump to the top). A new full list in
// place of a shown one (the server's catalogue after the stored one) is taken over the same way,
// matched by id: cards of items in both stay and take the new values.
class SectionModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(mosswick::CatalogueList *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QString searchText READ searchText NOTIFY searchTextChanged)
    Q_PROPERTY(int fullCount READ fullCount NOTIFY fullCountChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The kind of the install controllers the cards are given; none without a kind.
    Q_PROPERTY(mosswick::ItemKind::Value itemKind READ itemKind WRITE setItemKind NOTIFY itemKindChanged)
    // The installed view: only the items the record holds, with the search still applying,
    // including recorded items that the catalogue no longer lists (those can only be uninstalled).
    Q_PROPERTY(bool installedOnly READ installedOnly WRITE setInstalledOnly NOTIFY installedOnlyChanged)
    // How many of the catalogue's items are installed in another version than it offers.
    Q_PROPERTY(int updateCount READ updateCount NOTIFY updateCountChanged)
    Q_PROPERTY(bool updatingAll READ updatingAll NOTIFY updatingAllChanged)

public:
    enum Role {
        ItemIdRole = Qt::UserRole + 1,
        TitleRole,
        VersionRole,
        LinkDownloadRole,
        BannerImageRole,
        ControllerRole,
        // False for a recorded item that the catalogue no longer lists.
        ListedRole,
        // The archive's size in bytes, 0 when the catalogue states none.
        SizeRole,
        ImageDescRole
    };

    explicit SectionModel(QObject *parent = nullptr);

    CatalogueList *source() const { return m_source; }
    void setSource(CatalogueList *source);
    QString searchText() const { return m_searchText; }
    int fullCount() const { return m_source ? m_source->count() : 0; }
    int count() const { return int(m_shown.size()); }
    ItemKind::Value itemKind() const { return m_itemKind; }
    void setItemKind(ItemKind::Value kind);

    bool installedOnly() const { return m_installedOnly; }
    void setInstalledOnly(bool value);
    int updateCount() const;
    bool updatingAll() const;

    // The search action: stores the text and recomputes the shown list from the full list.
    Q_INVOKABLE void filter(const QString &text);
    // Updates every item of the section that has an update (InstallControllerRegistry::updateAll).
    Q_INVOKABLE void updateAll();

    // Every entry whose title contains the text in any letter case, in list order.
    static CatalogueEntries filterList(const CatalogueList &list, const QString &text);
    const CatalogueEntries &shown() const { return m_shown; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void sourceChanged();
    void searchTextChanged();
    void fullCountChanged();
    void countChanged();
    void itemKindChanged();
    void installedOnlyChanged();
    void updateCountChanged();
    void updatingAllChanged();

private:
    void onSourceReplaced();
    // A new full list: shown whole (or as filtered) from scratch.
    void reset(QList<qsizetype> rows);
    // The same full list filtered anew: only the rows that differ go or come.
    void showRows(const QList<qsizetype> &rows);
    // A new full list over a shown one, unfiltered: false when the two cannot be matched by id
    // (an id twice, or the items in another order), for a reset instead.
    bool mergeInPlace();
    static QList<qsizetype> matchingRows(const CatalogueList &list, const QString &text);
    // The rows the section shows for the text: of the full list, then (installed view) of the
    // unlisted items after it.
    QList<qsizetype> rowsFor(const QString &text) const;
    const CatalogueEntry &entryAt(qsizetype row) const;
    InstallControllerRegistry *registry() const;
    void watchRegistry();
    void onRecordChanged();
    // Asks the registry again which recorded items the catalogue does not list; true when changed.
    bool updateUnlisted();
    // Shows the rows for the current search text: as a filter when possible, else from scratch.
    void refilter();

    QPointer<CatalogueList> m_source;
    QPointer<InstallControllerRegistry> m_watched;
    bool m_installedOnly = false;
    // Recorded items the catalogue does not list, with their lower-cased titles.
    CatalogueEntries m_unlisted;
    QStringList m_unlistedLower;
    QString m_searchText;
    ItemKind::Value m_itemKind = ItemKind::None;
    CatalogueEntries m_shown;
    // Where each shown entry stands in the full list it was taken from, in order.
    QList<qsizetype> m_rows;
    // Whether m_rows index the source's current list (false after a new list was kept back).
    bool m_rowsCurrent = false;
};

} // namespace mosswick
