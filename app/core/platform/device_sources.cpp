/*
 * Holds the one source of machine details for the process, built for the platform on first use
 * unless setInstance() has put another in place. It also gives the default hardware query and
 * address listing, which a platform class may override.
 */
#include "device_sources.h"

#ifdef _WIN32
#include "core/platform/windows/windows_device_sources.h"
#else
#include "core/platform/posix/posix_device_sources.h"
#endif
#include "program_output.h"

#include <QNetworkInterface>

namespace mosswick {

namespace {
std::shared_ptr<DeviceSources> &deviceSourcesSlot()
{
    static std::shared_ptr<DeviceSources> sources;
    return sources;
}
} // namespace

QCoro::Task<QByteArray> DeviceSources::queryHardware(QStringList wmicArguments)
{
    co_return co_await ProgramOutput::run(QStringLiteral("wmic"), wmicArguments);
}

QList<QList<QHostAddress>> DeviceSources::interfaceAddresses()
{
    QList<QList<QHostAddress>> result;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &networkInterface : interfaces) {
        QList<QHostAddress> addresses;
        for (const QNetworkAddressEntry &entry : networkInterface.addressEntries())
            addresses << entry.ip();
        // An interface without addresses still adds an empty list, so positions match the system's
        // order.
        result << addresses;
    }
    return result;
}

DeviceSources &DeviceSources::instance()
{
    auto &sources = deviceSourcesSlot();
    if (!sources) {
#ifdef _WIN32
        sources = std::make_shared<WindowsDeviceSources>();
#else
        sources = std::make_shared<PosixDeviceSources>();
#endif
    }
    return *sources;
}

void DeviceSources::setInstance(std::shared_ptr<DeviceSources> sources)
{
    // References from instance() do not keep the replaced object alive. Setting null makes the
    // next instance() build the platform's default.
    deviceSourcesSlot() = std::move(sources);
}

} // namespace mosswick
