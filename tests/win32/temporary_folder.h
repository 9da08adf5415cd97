#pragma once

// A fresh folder for one test program's files in the temporary folder, named after the program's
// process so that programs running at once never share one.

#include <windows.h>

#include <string>

namespace mosswick::win32::test {

inline std::wstring temporaryFolder(const std::wstring &prefix)
{
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH, buffer);
    std::wstring folder(buffer, length);
    folder += prefix + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

} // namespace mosswick::win32::test
