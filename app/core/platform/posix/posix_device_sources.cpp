/*
 * Answers device queries from system files and lsblk. The machine details tolerate missing files,
 * while a hardware query raises an error when its file cannot be opened. queryHardware() picks the
 * source by the first argument, collects one or more values and passes them through wmicShape(),
 * so the caller gets a heading followed by value rows.
 */
#include "posix_device_sources.h"

#include "core/errors.h"
#include "core/platform/program_output.h"

#include <QFile>
#include <QHostInfo>

namespace mosswick {

namespace {
// A missing or unreadable value reads as the empty text.
QString readFileText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll()).trimmed();
}

// Unlike readFileText(), this raises an error with the path and the reason when the file cannot be
// opened; an empty file still gives empty text.
QString requireFileText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(path + QStringLiteral(": ") + file.errorString());
    return QString::fromUtf8(file.readAll()).trimmed();
}

// Heading "SerialNumber" with the value "A1" gives "SerialNumber  \r\r\nA1  \r\r\n"; with no
// values only the heading row is left.
QByteArray wmicShape(const QString &heading, const QStringList &values)
{
    QString text = heading + QStringLiteral("  \r\r\n");
    for (const QString &value : values)
        text += value + QStringLiteral("  \r\r\n");
    return text.toLocal8Bit();
}
} // namespace

QCoro::Task<DeviceSources::OsDetails> PosixDeviceSources::readOsDetails()
{
    OsDetails details;
    details.computerName = QHostInfo::localHostName();
    const QString domain = QHostInfo::localDomainName();
    if (!domain.isEmpty())
        details.computerName += QLatin1Char('.') + domain;
    details.productId = readFileText(QStringLiteral("/etc/machine-id"));
    details.machineId = readFileText(QStringLiteral("/sys/class/dmi/id/product_uuid"));
    co_return details;
}

QCoro::Task<QByteArray> PosixDeviceSources::queryHardware(QStringList wmicArguments)
{
    // value(0) gives empty text for an empty list, which then ends in the error below instead of
    // an out-of-range access.
    const QString device = wmicArguments.value(0);
    QStringList values;
    QString heading = QStringLiteral("SerialNumber");
    if (device == QLatin1String("cpu")) {
        heading = QStringLiteral("ProcessorId");
        values << processorIdFromCpuInfo(requireFileText(QStringLiteral("/proc/cpuinfo")));
    } else if (device == QLatin1String("baseboard")) {
        values << requireFileText(QStringLiteral("/sys/class/dmi/id/board_serial"));
    } else if (device == QLatin1String("diskdrive")) {
        QStringList arguments;
        arguments << QStringLiteral("--nodeps") << QStringLiteral("--noheadings") << QStringLiteral("--output")
                  << QStringLiteral("SERIAL");
        const QByteArray output = co_await ProgramOutput::run(QStringLiteral("lsblk"), arguments);
        // Each non-empty output line becomes a value of its own, so several disks give several
        // rows.
        values = QString::fromLocal8Bit(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    } else {
        throw Error(QStringLiteral("no stand-in for wmic ") + wmicArguments.join(QLatin1Char(' ')));
    }
    co_return wmicShape(heading, values);
}

QString PosixDeviceSources::processorIdFromCpuInfo(const QString &cpuInfo)
{
    QString vendor, family, model, stepping, serial;
    const QStringList lines = cpuInfo.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // A blank line ends the scan only once a vendor is known. Text without one is read to its
        // end, so a "Serial" line after the processor blocks is still found.
        if (line.trimmed().isEmpty() && !vendor.isEmpty())
            break; // end of the first processor's block
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString key = line.left(colon).trimmed();
        const QString value = line.mid(colon + 1).trimmed();
        // Keys are compared whole, so "model name" is not taken for "model".
        if (key == QLatin1String("vendor_id") && vendor.isEmpty())
            vendor = value;
        else if (key == QLatin1String("cpu family") && family.isEmpty())
            family = value;
        else if (key == QLatin1String("model") && model.isEmpty())
            model = value;
        else if (key == QLatin1String("stepping") && stepping.isEmpty())
            stepping = value;
        else if (key == QLatin1String("Serial"))
            serial = value;
    }
    if (!serial.isEmpty())
        return serial;
    if (vendor.isEmpty())
        return QString();
    // Vendor "V", family 6, model 158 and stepping 10 give "V-6-158-10"; a missing model keeps its
    // place, as in "V-6--10".
    return QStringList{vendor, family, model, stepping}.join(QLatin1Char('-'));
}

} // namespace mosswick
