#include "file_append.h"

#include "text_conversion.h"

#include <windows.h>

namespace mosswick::win32 {

std::optional<std::string> appendWithSingleWrite(const std::string &path, std::string_view bytes)
{
    const std::optional<std::wstring> widePath = utf8ToUtf16(path);
    if (!widePath)
        return "cannot open " + path + " (the path is not valid UTF-8)";
    if (bytes.size() > MAXDWORD)
        return "cannot write " + path + " (entry too long)";
    // FILE_APPEND_DATA without FILE_WRITE_DATA makes every write land at the current end of file.
    // FILE_READ_DATA only lets the handle take the lock below.
    HANDLE file = CreateFileW(widePath->c_str(), FILE_READ_DATA | FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "cannot open " + path + " (Windows error " + std::to_string(GetLastError()) + ")";
    // Not every file system keeps such a write in one piece (Wine splits long ones, and places
    // them by asking for the end first), so writers that come through here also hold an exclusive
    // lock on one byte far past any content while they write. A writer that cannot lock still
    // writes: an entry is never dropped for want of the lock.
    OVERLAPPED lockRange{};
    lockRange.Offset = 0xFFFFFFFEu;
    lockRange.OffsetHigh = 0x7FFFFFFFu;
    const bool locked = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &lockRange) != FALSE;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    const DWORD error = GetLastError();
    if (locked)
        UnlockFileEx(file, 0, 1, 0, &lockRange);
    CloseHandle(file);
    if (!ok)
        return "cannot write " + path + " (Windows error " + std::to_string(error) + ")";
    if (written != bytes.size())
        return "cannot write " + path + " (only " + std::to_string(written) + " of " + std::to_string(bytes.size()) +
               " bytes written)";
    return std::nullopt;
}

} // namespace mosswick::win32
