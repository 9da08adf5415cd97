#pragma once

#include "core/seams/notifier.h"

namespace mosswick {

// Lets services raise banners without knowing the UI: forwards the Notifier calls to the
// window's NotificationCenter. The banners belong to the window's overlay, so the context only
// says who asked.
class NotificationCenterNotifier : public Notifier
{
public:
    // Makes this the process-wide Notifier.
    static void install();

    void showSnackBarError(QObject *context, const QString &message) override;
    void showSnackBarWarning(QObject *context) override;
    void showSnackBarInfo(QObject *context, const QString &message) override;
};

} // namespace mosswick
