/*
 * Swaps in a whole new list and lower-cases its titles in step, index for index, before announcing
 * it.
 */
#include "catalogue_list.h"

namespace mosswick {

void CatalogueList::replace(CatalogueEntries entries)
{
    m_entries = std::move(entries);
    m_lowerTitles.clear();
    m_lowerTitles.reserve(m_entries.size());
    for (const CatalogueEntry &entry : std::as_const(m_entries))
        m_lowerTitles.append(entry.title.toLower());
    emit replaced();
}

} // namespace mosswick
