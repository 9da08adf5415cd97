#include "qml_network_access_manager_factory.h"

#include "config/app_config.h"
#include "core/net/network_access_manager_factory.h"

namespace mosswick {

// Called on the engine's thread and on its picture loader's: nothing here is shared between calls.
QNetworkAccessManager *QmlNetworkAccessManagerFactory::create(QObject *parent)
{
    return NetworkAccessManagerFactory::createCaching(AppConfig::httpCacheFolder(), parent);
}

} // namespace mosswick
