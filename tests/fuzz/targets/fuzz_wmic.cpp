// wmic's output as the device identity reads it (a value under a heading).
#include "core/auth/device_info_service.h"
#include "fuzz_input.h"

using namespace mosswick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString value = DeviceInfoService::parseWmicOutput(QString::fromLocal8Bit(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (value.contains(QLatin1Char('\n')))
        __builtin_trap();
    return 0;
}
