/*
 * Turns the current user's light or dark app setting into a DWM window attribute; if the registry
 * read yields nothing, DWM is not called.
 */
#include "title_bar_theme.h"

#include "registry_values.h"

#include <dwmapi.h>

namespace mosswick::win32 {

std::optional<std::uint32_t> readAppsUseLightTheme()
{
    return readRegistryDword(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                             "AppsUseLightTheme");
}

bool darkTitleBarFor(std::uint32_t appsUseLightTheme)
{
    return appsUseLightTheme == 0;
}

bool applyTitleBarTheme(HWND window)
{
    const auto value = readAppsUseLightTheme();
    if (!value)
        return false;
    // DWM takes a four-byte BOOL here, so a one-byte bool would not do.
    const BOOL dark = darkTitleBarFor(*value) ? TRUE : FALSE;
    return SUCCEEDED(DwmSetWindowAttribute(window, darkTitleBarAttribute, &dark, sizeof(dark)));
}

} // namespace mosswick::win32
