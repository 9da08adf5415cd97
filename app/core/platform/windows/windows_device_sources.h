#pragma once

#include "core/platform/device_sources.h"

namespace mosswick {

// The machine's own values on Windows: the computer name and the two registry identifiers
// (win32/device_registry), and wmic started directly for the hardware values. Blocking reads run on
// a worker.
class WindowsDeviceSources : public DeviceSources
{
public:
    QCoro::Task<OsDetails> readOsDetails() override;
    QCoro::Task<QByteArray> queryHardware(QStringList wmicArguments) override;
};

} // namespace mosswick
