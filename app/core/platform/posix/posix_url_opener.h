#pragma once

#include "core/platform/url_opener.h"

namespace mosswick {

// Opens addresses with xdg-open, started detached and without a shell.
class PosixUrlOpener : public UrlOpener
{
public:
    QCoro::Task<bool> canLaunch(QString url) override;
    QCoro::Task<> launch(QString url) override;
};

} // namespace mosswick
