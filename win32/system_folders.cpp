#include "system_folders.h"

#include "text_conversion.h"

#include <windows.h>

namespace mosswick::win32 {

std::string windowsFolder()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    const UINT length = GetSystemWindowsDirectoryW(buffer, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH)
        return std::string();
    return utf16ToUtf8(std::wstring_view(buffer, length)).value_or(std::string());
}

} // namespace mosswick::win32
