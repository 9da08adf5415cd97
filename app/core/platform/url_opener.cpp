/*
 * Keeps the process-wide opener in a function-local slot, made for the platform on first use
 * unless setInstance() filled it, and offers a launch that swallows failures.
 */
#include "url_opener.h"

#ifdef _WIN32
#include "core/platform/windows/windows_url_opener.h"
#else
#include "core/platform/posix/posix_url_opener.h"
#endif

namespace mosswick {

namespace {
std::shared_ptr<UrlOpener> &urlOpenerSlot()
{
    static std::shared_ptr<UrlOpener> opener;
    return opener;
}
} // namespace

UrlOpener &UrlOpener::instance()
{
    auto &opener = urlOpenerSlot();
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
    urlOpenerSlot() = std::move(opener);
}

QCoro::Task<> openIgnoringFailure(QString url)
{
    // The caller cannot tell whether the page opened; code that must know awaits launch() itself.
    try {
        co_await UrlOpener::instance().launch(url);
    } catch (const std::exception &) {
    }
}

} // namespace mosswick
