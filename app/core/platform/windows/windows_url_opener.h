#pragma once

#include "core/platform/url_opener.h"

namespace mosswick {

// Opens web addresses in the default browser through the shell (ShellExecuteW "open"), on a worker
// so that the UI thread never waits for the shell. Only http and https addresses are handed over:
// anything else could name a program for the shell to run.
class WindowsUrlOpener : public UrlOpener
{
public:
    QCoro::Task<bool> canLaunch(QString url) override;
    QCoro::Task<> launch(QString url) override;
};

} // namespace mosswick
