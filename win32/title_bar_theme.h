#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

namespace mosswick::win32 {

// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers do not name it.
inline constexpr DWORD darkTitleBarAttribute = 20;

// "AppsUseLightTheme" of the current user; nothing when it cannot be read.
std::optional<std::uint32_t> readAppsUseLightTheme();

// A dark title bar for the value 0, a light one for any other.
bool darkTitleBarFor(std::uint32_t appsUseLightTheme);

// Sets the window's title bar from the current theme value; leaves it alone when the value
// cannot be read. True when the attribute was set.
bool applyTitleBarTheme(HWND window);

} // namespace mosswick::win32
