#pragma once

#include "core/platform/device_sources.h"

namespace mosswick {

// Stand-ins on POSIX systems: machine ids from /etc and /sys, hardware values from /sys, /proc
// and lsblk, answered in the shape of wmic's output.
class PosixDeviceSources : public DeviceSources
{
public:
    QCoro::Task<OsDetails> readOsDetails() override;
    QCoro::Task<QByteArray> queryHardware(QStringList wmicArguments) override;

    // The processor's identity from /proc/cpuinfo text: the first processor's vendor, family,
    // model and stepping, or its serial where the system gives one.
    static QString processorIdFromCpuInfo(const QString &cpuInfo);
};

} // namespace mosswick
