/*
 * Scales lengths by DPI and finds the DPI of a monitor, trying the per-monitor function first,
 * then the screen's device context, then defaultDpi.
 */
#include "dpi_scale.h"

namespace mosswick::win32 {

int toPhysicalPixels(int logical, unsigned dpi)
{
    // Divided as double: 5 at 120 dpi is 5 × 1.25 = 6.25, so 6. Integer division would make the
    // scale 1.
    const double scale = static_cast<double>(dpi) / defaultDpi;
    return static_cast<int>(logical * scale);
}

unsigned monitorDpiNear(POINT point)
{
    HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    // GetDpiForMonitor lives in Shcore.dll from Windows 8.1 on; looked up so that the program
    // still starts where it is missing.
    using GetDpiForMonitorFunction = HRESULT(WINAPI *)(HMONITOR, int, UINT *, UINT *);
    if (HMODULE shcore = LoadLibraryW(L"Shcore.dll")) {
        auto getDpi = reinterpret_cast<GetDpiForMonitorFunction>(
            reinterpret_cast<void *>(GetProcAddress(shcore, "GetDpiForMonitor")));
        UINT x = 0;
        UINT y = 0;
        const bool known = getDpi != nullptr && monitor != nullptr && SUCCEEDED(getDpi(monitor, 0, &x, &y));
        // Only after the call above: getDpi points into this library.
        FreeLibrary(shcore);
        if (known && x > 0)
            return x;
    }
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen != nullptr)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<unsigned>(dpi) : defaultDpi;
}

} // namespace mosswick::win32
