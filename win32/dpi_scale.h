#pragma once

#include <windows.h>

namespace mosswick::win32 {

inline constexpr unsigned defaultDpi = 96;

// A logical length in physical pixels: length × (dpi / 96), truncated.
int toPhysicalPixels(int logical, unsigned dpi);

// The DPI of the monitor nearest to the point; 96 when the system cannot tell.
unsigned monitorDpiNear(POINT point);

} // namespace mosswick::win32
