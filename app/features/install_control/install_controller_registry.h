#pragma once

#include "core/catalogue/catalogue_entry.h"
#include "install_remove_controller.h"

#include <QHash>
#include <QObject>
#include <QPair>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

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
    // The title the latest catalogue gives the item; empty when it has none.
    QString titleOf(ItemKind::Value kind, qint64 id) const { return m_titles.value(Key(kind, id)); }
    int count() const { return int(m_controllers.size()); }

    void setConfigure(Configure configure) { m_configure = std::move(configure); }

Q_SIGNALS:
    void countChanged();

private:
    using Key = QPair<ItemKind::Value, qint64>;
    void takeValues(InstallRemoveController &controller, const QString &version, const QString &linkDownload,
                    const QString &sha256, qint64 size);

    QHash<Key, InstallRemoveController *> m_controllers;
    QHash<Key, QString> m_titles;
    Configure m_configure;
    bool m_awaitingCatalogue = false;
};

} // namespace mosswick
