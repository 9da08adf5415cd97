/*
 * Passes Notifier calls on to the process-wide NotificationCenter, which picks colour and
 * lifetime. The context and the returned banner id are both dropped, so a caller here cannot close
 * its banner later.
 */
#include "notification_center_notifier.h"

#include "notification_center.h"

namespace mosswick {

void NotificationCenterNotifier::install()
{
    Notifier::setInstance(std::make_shared<NotificationCenterNotifier>());
}

void NotificationCenterNotifier::showSnackBarError(QObject *, const QString &message)
{
    NotificationCenter::instance()->showSnackBarError(message);
}

void NotificationCenterNotifier::showSnackBarWarning(QObject *)
{
    NotificationCenter::instance()->showSnackBarWarning();
}

void NotificationCenterNotifier::showSnackBarInfo(QObject *, const QString &message)
{
    NotificationCenter::instance()->showSnackBarInfo(message);
}

} // namespace mosswick
