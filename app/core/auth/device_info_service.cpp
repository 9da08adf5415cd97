/*
 * Gathers a name and an identifying value for this machine, with DeviceSources as the source of
 * the raw data. getDeviceDetails() settles the IP fallback first, then reads the computer name and
 * builds a SHA-256 fingerprint from operating system and hardware ids. A failed hardware query
 * becomes the word "Unknown" and the fingerprint is still made; a failed read of the operating
 * system details leaves the IP address in its place.
 */
#include "device_info_service.h"

#include "core/platform/device_sources.h"
#include "core/utils/console.h"

#include <QCryptographicHash>

namespace mosswick {

DeviceInfoService::DeviceInfoService()
    : m_sources(DeviceSources::instance())
{
}

DeviceInfoService::DeviceInfoService(DeviceSources &sources)
    : m_sources(sources)
{
}

QCoro::Task<DeviceDetails> DeviceInfoService::getDeviceDetails()
{
    const QString fallback = co_await getIp();
    DeviceDetails details{QStringLiteral("Unknown"), fallback};
    try {
        const auto os = co_await m_sources.readOsDetails();
        // Set before the fingerprint is tried, so if that throws, the real name stays and only the
        // identifier falls back.
        details.deviceName = os.computerName;
        // Despite the field's name, deviceIp carries the fingerprint when all goes well and the
        // address only as a fallback.
        details.deviceIp = co_await generateDeviceFingerprint();
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Error retrieving device info: ") + QString::fromUtf8(error.what()));
        details.deviceIp = fallback;
    }
    co_return details;
}

QCoro::Task<QString> DeviceInfoService::generateDeviceFingerprint()
{
    QStringList fields;
    const DeviceSources::OsDetails os = co_await m_sources.readOsDetails();
    // The order of the fields is part of the fingerprint: moving, adding or dropping one changes
    // the value for machines already known by it.
    fields << os.productId << os.machineId;
    fields << co_await getCPUID();
    fields << co_await getMotherboardID();
    fields << co_await getHardDriveSerial();
    co_return fingerprintOf(fields);
}

QString DeviceInfoService::fingerprintOf(const QStringList &fields)
{
    // Fields "A" to "E" are hashed as the text "A-B-C-D-E". The result is 64 lowercase hex digits,
    // so Latin-1 loses nothing.
    return QString::fromLatin1(
        QCryptographicHash::hash(fields.join(QLatin1Char('-')).toUtf8(), QCryptographicHash::Sha256).toHex());
}

QCoro::Task<QString> DeviceInfoService::getCPUID()
{
    return readHardware({QStringLiteral("cpu"), QStringLiteral("get"), QStringLiteral("ProcessorId")},
                        QStringLiteral("Error getting CPU ID: "));
}

QCoro::Task<QString> DeviceInfoService::getMotherboardID()
{
    return readHardware({QStringLiteral("baseboard"), QStringLiteral("get"), QStringLiteral("SerialNumber")},
                        QStringLiteral("Error getting Motherboard ID: "));
}

QCoro::Task<QString> DeviceInfoService::getHardDriveSerial()
{
    return readHardware({QStringLiteral("diskdrive"), QStringLiteral("get"), QStringLiteral("SerialNumber")},
                        QStringLiteral("Error getting Hard Drive Serial: "));
}

// The parameters are taken by value because the callers return the task at once: the coroutine may
// resume after their temporaries are gone, and references would then dangle.
QCoro::Task<QString> DeviceInfoService::readHardware(QStringList arguments, QString failureLine)
{
    try {
        const QByteArray output = co_await m_sources.queryHardware(arguments);
        // wmic writes in the system code page.
        co_return parseWmicOutput(QString::fromLocal8Bit(output));
    } catch (const std::exception &error) {
        consoleLine(failureLine + QString::fromUtf8(error.what()));
    }
    co_return QStringLiteral("Unknown");
}

QString DeviceInfoService::firstIpv4(const QList<QList<QHostAddress>> &interfaces)
{
    for (const auto &addresses : interfaces) {
        for (const QHostAddress &address : addresses) {
            // Loopback (127.x) and link-local (169.254.x) addresses do not tell the machine apart
            // on its network. The first address left wins, so the order of the interfaces decides
            // between several.
            if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback() || address.isLinkLocal())
                continue;
            return address.toString();
        }
    }
    return QString();
}

QCoro::Task<QString> DeviceInfoService::getIp()
{
    try {
        const QString address = firstIpv4(m_sources.interfaceAddresses());
        // firstIpv4() answers with an empty string when nothing fits; it becomes the same text as
        // a failure, so the fallback is never empty.
        co_return address.isEmpty() ? QStringLiteral("No IP found") : address;
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Failed to get IP address: ") + QString::fromUtf8(error.what()));
    }
    co_return QStringLiteral("No IP found");
}

} // namespace mosswick
