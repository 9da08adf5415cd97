#pragma once

#include "core/catalogue/catalogue_entry.h"
#include "core/jobs/update_all_job.h"
#include "install_remove_controller.h"

#include <QHash>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace mosswick {

// The install controllers of one home screen, one per item kind and catalogue id, made when a
// card first needs one and kept while the screen lives. A card only shows its item's controller,
// so scrolling a card away does not end its install; the screen's disposal cancels every running
// download.
class InstallControllerRegistry : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // Counts every change of what the record says is installed (see installedChanged).
    Q_PROPERTY(int recordRevision READ recordRevision NOTIFY installedChanged)

public:
    // Applied to every new controller before its checks start; tests point the work elsewhere.
    using Configure = std::function<void(InstallRemoveController &)>;

    explicit InstallControllerRegistry(QObject *parent = nullptr);
    ~InstallControllerRegistry() override;

    // The item's controller, made and checked on first use. Later calls hand it the card's
    // current values; a changed version repeats the checks, as a new card would.
    Q_INVOKABLE mosswick::InstallRemoveController *controllerFor(mosswick::ItemKind::Value kind, qint64 id, const QString &version,
                                                                 const QString &linkDownload,
                                                                 const QString &sha256 = QString(), qint64 size = 0);
    InstallRemoveController *find(ItemKind::Value kind, qint64 id) const;
    // A new catalogue: its values go to the controllers that exist for its items, and its titles
    // name those items in the controllers' failures.
    void apply(ItemKind::Value kind, const CatalogueEntries &entries);
    // While set, the items' values come from a stored catalogue without links: every controller,
    // existing or made later, starts nothing (InstallRemoveController::awaitingCatalogue).
    void setAwaitingCatalogue(bool value);
    bool awaitingCatalogue() const { return m_awaitingCatalogue; }
    // The title the latest catalogue gives the item; for a recorded item it no longer lists, the
    // name of the folder it was installed in; empty when there is neither.
    QString titleOf(ItemKind::Value kind, qint64 id) const;
    int count() const { return int(m_controllers.size()); }

    void setConfigure(Configure configure) { m_configure = std::move(configure); }
    // The record the installed view and the update counts read; the per-user one by default.
    void setRecordFile(const QString &file);
    QString recordFile() const;

    // What the record held when last read: the ids of the kind's installed items.
    bool isRecorded(ItemKind::Value kind, qint64 id) const { return m_recorded.contains(Key(kind, id)); }
    // How many items of the latest catalogue are recorded with another version than it offers.
    Q_INVOKABLE int updateCount(mosswick::ItemKind::Value kind) const;
    // The recorded items of the kind that the latest catalogue no longer lists, in record order:
    // they can be uninstalled, not installed or updated (no link).
    CatalogueEntries unlisted(ItemKind::Value kind) const;
    int recordRevision() const { return m_recordRevision; }
    // Reads the record again; installedChanged follows when it says something new.
    void readRecord();

    // Updates every item of the kind that the record holds with another version than the catalogue
    // offers (UpdateAllJob): at most two downloads at a time, one consent prompt for all the
    // plugins. Does nothing while a run is going or before the server's catalogue has come.
    QCoro::Task<> updateAll(ItemKind::Value kind);
    bool isUpdatingAll(ItemKind::Value kind) const;
    UpdateAllJob *updateAllJob(ItemKind::Value kind) const;

Q_SIGNALS:
    void countChanged();
    void installedChanged();
    void updatingAllChanged();

private:
    using Key = QPair<ItemKind::Value, qint64>;
    void takeValues(InstallRemoveController &controller, const QString &version, const QString &linkDownload,
                    const QString &sha256, qint64 size);

    struct Recorded
    {
        std::optional<QString> version;
        QStringList files;
    };
    void watch(InstallRemoveController *controller);
    // The name of the folder the item's files were installed in; empty when they name none.
    static QString folderTitle(ItemKind::Value kind, const QStringList &files);

    QHash<Key, InstallRemoveController *> m_controllers;
    QHash<Key, QString> m_titles;
    // The latest catalogue's items of each kind, in catalogue order.
    QHash<ItemKind::Value, CatalogueEntries> m_entries;
    // The record as last read, in record order.
    QHash<Key, Recorded> m_recorded;
    QList<Key> m_recordOrder;
    QString m_recordFile;
    int m_recordRevision = 0;
    bool m_readPending = false;
    quint64 m_reads = 0;
    QHash<ItemKind::Value, UpdateAllJob *> m_updateAll;
    Configure m_configure;
    bool m_awaitingCatalogue = false;
};

} // namespace mosswick
