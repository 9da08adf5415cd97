/*
 * Gives QML one process-wide object that holds no addresses itself: each getter asks AppConfig for
 * the account page when it is called.
 */
#include "app_links.h"

#include "config/app_config.h"

#include <QQmlEngine>

namespace mosswick {

AppLinks *AppLinks::create(QQmlEngine *, QJSEngine *)
{
    static AppLinks links;
    QQmlEngine::setObjectOwnership(&links, QQmlEngine::CppOwnership);
    return &links;
}

QString AppLinks::apiAccountUrl() const
{
    return AppConfig::apiAccountPage();
}

QString AppLinks::webAccountUrl() const
{
    return AppConfig::webAccountPage();
}

} // namespace mosswick
