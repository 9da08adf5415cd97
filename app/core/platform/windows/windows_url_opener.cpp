#include "windows_url_opener.h"

#include "core/errors.h"
#include "core/utils/worker_call.h"
#include "win32/url_opening.h"

#include <string>

namespace mosswick {

QCoro::Task<bool> WindowsUrlOpener::canLaunch(QString url)
{
    co_return win32::isWebAddress(url.toStdString());
}

QCoro::Task<> WindowsUrlOpener::launch(QString url)
{
    const std::string address = url.toStdString();
    const win32::UrlOpenResult result = co_await runOnWorker([address] { return win32::openInBrowser(address); });
    if (!result.opened)
        throw Error(QStringLiteral("could not start the URL handler: ") + QString::fromStdString(result.error));
}

} // namespace mosswick
