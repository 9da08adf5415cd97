#pragma once

#include "catalogue_entry.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace mosswick {

// One of the home screen's lists, as the sections receive it. The screen replaces the list whole;
// every replacement counts as a new list, even with the same items.
class CatalogueList : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The home screen owns its lists")
    Q_PROPERTY(int count READ count NOTIFY replaced)

public:
    using QObject::QObject;

    const CatalogueEntries &entries() const { return m_entries; }
    // The titles lower-cased once per list, so that each keystroke of a search only compares.
    const QStringList &lowerTitles() const { return m_lowerTitles; }
    int count() const { return int(m_entries.size()); }
    void replace(CatalogueEntries entries);

signals:
    void replaced();

private:
    CatalogueEntries m_entries;
    QStringList m_lowerTitles;
};

} // namespace mosswick
