#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

namespace mosswick {

class DeviceSources;

// What the API server is told about this machine at sign-in and sign-out.
struct DeviceDetails
{
    QString deviceName;
    QString deviceIp; // the fingerprint; the first IPv4 address or "No IP found" when it cannot be made
};

// Builds the device name and identifier anew on every call; nothing is cached.
class DeviceInfoService
{
public:
    DeviceInfoService();
    explicit DeviceInfoService(DeviceSources &sources);

    QCoro::Task<DeviceDetails> getDeviceDetails();
    // SHA-256 over product ID, machine ID, processor ID, baseboard and disk serials joined with "-".
    QCoro::Task<QString> generateDeviceFingerprint();
    QCoro::Task<QString> getCPUID();
    QCoro::Task<QString> getMotherboardID();
    QCoro::Task<QString> getHardDriveSerial();
    QCoro::Task<QString> getIp();

    // The value line under wmic's heading: the second "\n"-separated piece, trimmed; "Unknown"
    // when there is no second piece.
    static QString parseWmicOutput(const QString &output);
    // The first IPv4 address, skipping loopback and link-local ones; empty when there is none.
    static QString firstIpv4(const QList<QList<QHostAddress>> &interfaces);
    static QString fingerprintOf(const QStringList &fields);

private:
    QCoro::Task<QString> readHardware(QStringList arguments, QString failureLine);

    DeviceSources &m_sources;
};

} // namespace mosswick
