/*
 * Holds a list of entries with their lower-cased titles and swaps both at once. replace does
 * everything in one call, while prepare touches no member and can run elsewhere before
 * replacePrepared.
 */
#include "catalogue_list.h"

#include "features/install_control/install_controller_registry.h"

namespace mosswick {

CatalogueList::CatalogueList(QObject *parent, InstallControllerRegistry *controllers)
    : QObject(parent)
    , m_controllers(controllers)
    , m_givenControllers(controllers != nullptr)
{
}

InstallControllerRegistry *CatalogueList::controllers() const
{
    // m_givenControllers tells a registry that was given and has since been destroyed from one
    // never given; only the latter is made here, on first use, as a child of this list.
    if (!m_controllers && !m_givenControllers)
        m_controllers = new InstallControllerRegistry(const_cast<CatalogueList *>(this));
    return m_controllers;
}

CatalogueList::Prepared CatalogueList::prepare(CatalogueEntries entries)
{
    Prepared prepared{std::move(entries), {}};
    prepared.lowerTitles.reserve(prepared.entries.size());
    // Keeps the order, so lowerTitles[i] belongs to entries[i].
    for (const CatalogueEntry &entry : std::as_const(prepared.entries))
        prepared.lowerTitles.append(entry.title.toLower());
    return prepared;
}

void CatalogueList::replace(CatalogueEntries entries)
{
    replacePrepared(prepare(std::move(entries)));
}

void CatalogueList::replacePrepared(Prepared prepared)
{
    m_entries = std::move(prepared.entries);
    m_lowerTitles = std::move(prepared.lowerTitles);
    // Emitted after both members are in place, so listeners never see new entries with old titles.
    Q_EMIT replaced();
}

} // namespace mosswick
