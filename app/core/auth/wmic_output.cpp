// wmic's answer, read apart from the service's waits so that the fuzzers reach it.
#include "device_info_service.h"

#include <QStringList>

namespace mosswick {

QString DeviceInfoService::parseWmicOutput(const QString &output)
{
    const QStringList pieces = output.split(QLatin1Char('\n'));
    if (pieces.size() < 2)
        return QStringLiteral("Unknown");
    return pieces.at(1).trimmed();
}

} // namespace mosswick
