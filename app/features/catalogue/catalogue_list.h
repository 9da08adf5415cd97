#pragma once

#include "core/catalogue/catalogue_entry.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace mosswick {

class InstallControllerRegistry;

// One of the home screen's lists, as the sections receive it. The screen replaces the list whole;
// every replacement counts as a new list, even with the same items.
class CatalogueList : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The home screen owns its lists")
    Q_PROPERTY(int count READ count NOTIFY replaced)

public:
    // The cards of this list take their install controllers from `controllers` (the home
    // screen's); a list made without one keeps its own.
    explicit CatalogueList(QObject *parent = nullptr, InstallControllerRegistry *controllers = nullptr);

    const CatalogueEntries &entries() const { return m_entries; }
    // The titles lower-cased once per list, so that each keystroke of a search only compares.
    const QStringList &lowerTitles() const { return m_lowerTitles; }
    int count() const { return int(m_entries.size()); }
    void replace(CatalogueEntries entries);
    // A list with its lower-cased titles, made on any thread (a catalogue can be large) and
    // swapped in on the UI thread.
    struct Prepared
    {
        CatalogueEntries entries;
        QStringList lowerTitles;
    };
    static Prepared prepare(CatalogueEntries entries);
    void replacePrepared(Prepared prepared);
    // May be null while the screen that owns the registry is being destroyed.
    InstallControllerRegistry *controllers() const;

Q_SIGNALS:
    void replaced();

private:
    CatalogueEntries m_entries;
    QStringList m_lowerTitles;
    mutable QPointer<InstallControllerRegistry> m_controllers;
    // Given by the screen: once that registry is gone, the list has none.
    bool m_givenControllers;
};

} // namespace mosswick
