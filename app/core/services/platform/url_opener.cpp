/*
 * Serves one shared opener from a function-local static; setInstance drops the static's hold on
 * the old one, so references from instance() should not be kept.
 */
#include "url_opener.h"

#include "posix_url_opener.h"

namespace mosswick {

namespace {
std::shared_ptr<UrlOpener> &slot()
{
    static std::shared_ptr<UrlOpener> opener;
    return opener;
}
} // namespace

UrlOpener &UrlOpener::instance()
{
    auto &opener = slot();
    if (!opener)
        opener = std::make_shared<PosixUrlOpener>();
    return *opener;
}

void UrlOpener::setInstance(std::shared_ptr<UrlOpener> opener)
{
    slot() = std::move(opener);
}

} // namespace mosswick
