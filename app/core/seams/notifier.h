#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace mosswick {

// The notification banners. The UI layer sets the process-wide instance; until it does,
// notifications are dropped.
class Notifier
{
public:
    virtual ~Notifier() = default;

    virtual void showSnackBarError(QObject *context, const QString &message) = 0;
    // The fixed offline warning.
    virtual void showSnackBarWarning(QObject *context) = 0;
    virtual void showSnackBarInfo(QObject *context, const QString &message) = 0;

    static Notifier *instance();
    static void setInstance(std::shared_ptr<Notifier> notifier);
};

} // namespace mosswick
