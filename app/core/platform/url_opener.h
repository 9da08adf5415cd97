#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

namespace mosswick {

// Opens addresses in the system's default handler (the browser for web addresses).
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;

    virtual QCoro::Task<bool> canLaunch(QString url) = 0;
    // Raises an Error when the handler could not be started.
    virtual QCoro::Task<> launch(QString url) = 0;

    static UrlOpener &instance();
    static void setInstance(std::shared_ptr<UrlOpener> opener);
};

// Opens a page that is a convenience (sign-up, tutorials, the account): a handler that does not
// start is not worth telling the user about, and the screen stays as it is.
QCoro::Task<> openIgnoringFailure(QString url);

} // namespace mosswick
