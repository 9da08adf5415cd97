#include "url_scheme_registration.h"

#include "registry_values.h"
#include "text_conversion.h"

#include <windows.h>

#include <vector>

namespace mosswick::win32 {

std::string urlSchemeCommand(const std::string &executablePath)
{
    return "\"" + executablePath + "\" \"%1\"";
}

bool registerUrlScheme(const std::string &executablePath)
{
    if (executablePath.empty())
        return false;
    // No default value on the scheme key: only the marker and the command.
    return writeRegistryString(HKEY_CURRENT_USER, urlSchemeKey, "URL Protocol", "") &&
           writeRegistryString(HKEY_CURRENT_USER, urlSchemeCommandKey, "", urlSchemeCommand(executablePath));
}

std::string runningExecutablePath()
{
    // Paths may exceed MAX_PATH; the buffer grows until the path fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size())
            return utf16ToUtf8(std::wstring_view(buffer.data(), length)).value_or(std::string());
        if (buffer.size() >= 32768)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace mosswick::win32
