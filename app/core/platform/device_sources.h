#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>

namespace mosswick {

// What the operating system tells about this machine, for the device identity.
class DeviceSources
{
public:
    struct OsDetails
    {
        QString computerName;
        QString productId; // empty when the value is missing
        QString machineId; // empty when the value is missing
    };

    virtual ~DeviceSources() = default;

    // Raises when the operating system details cannot be read at all.
    virtual QCoro::Task<OsDetails> readOsDetails() = 0;
    // Standard output of `wmic` with the given arguments, or of the stand-in that answers in the
    // same shape (a heading line, then one value line per device). Raises when nothing can be run.
    virtual QCoro::Task<QByteArray> queryHardware(QStringList wmicArguments);
    // Addresses of each network interface, in the order the system lists them. Raises when the
    // interfaces cannot be listed.
    virtual QList<QList<QHostAddress>> interfaceAddresses();

    static DeviceSources &instance();
    static void setInstance(std::shared_ptr<DeviceSources> sources);
};

} // namespace mosswick
