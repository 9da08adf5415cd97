#include "url_opener.h"

#ifdef _WIN32
#include "core/platform/windows/windows_url_opener.h"
#else
#include "core/platform/posix/posix_url_opener.h"
#endif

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
    if (!opener) {
#ifdef _WIN32
        opener = std::make_shared<WindowsUrlOpener>();
#else
        opener = std::make_shared<PosixUrlOpener>();
#endif
    }
    return *opener;
}

void UrlOpener::setInstance(std::shared_ptr<UrlOpener> opener)
{
    slot() = std::move(opener);
}

} // namespace mosswick
