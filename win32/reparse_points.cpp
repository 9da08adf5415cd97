/*
 * Finds reparse points in a path and removes them without touching their targets.
 * firstReparsePoint skips the root, then lengthens the path piece by piece and asks isReparsePoint
 * about each prefix. removeReparsePoint works on a handle instead, so its check and its deletion
 * concern the same object.
 */
#include "reparse_points.h"

#include <windows.h>

namespace mosswick::win32 {

namespace {

bool isSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// Where the pieces below the root begin: after "C:\", after "\\server\share\", or after "\".
std::size_t rootLength(const std::wstring &path)
{
    // For "\\srv\data\x" the loop passes "srv\" and "data\" and returns 11, the index of "x".
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        std::size_t at = 2;
        for (int skipped = 0; skipped < 2 && at < path.size(); ++skipped) {
            while (at < path.size() && !isSeparator(path[at]))
                ++at;
            if (at < path.size())
                ++at;
        }
        return at;
    }
    // "C:\x" gives 3 and the drive-relative "C:x" gives 2.
    if (path.size() >= 2 && path[1] == L':')
        return path.size() >= 3 && isSeparator(path[2]) ? 3 : 2;
    return !path.empty() && isSeparator(path[0]) ? 1 : 0;
}

} // namespace

std::optional<bool> isReparsePoint(const std::wstring &path)
{
    // The call reports the attributes of a link itself, not of its target. Other failures, such as
    // denied access, also give nothing.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::optional<std::wstring> firstReparsePoint(const std::wstring &path)
{
    std::size_t at = rootLength(path);
    while (at < path.size()) {
        std::size_t end = at;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        // Doubled separators produce empty pieces, which are skipped. "C:\a\b" is tested as
        // "C:\a", then as "C:\a\b".
        if (end > at) {
            const std::wstring prefix = path.substr(0, end);
            const std::optional<bool> reparse = isReparsePoint(prefix);
            if (!reparse)
                return std::nullopt;
            if (*reparse)
                return prefix;
        }
        at = end + 1;
    }
    return std::nullopt;
}

bool removeReparsePoint(const std::wstring &path)
{
    // The first flag opens the link instead of its target; the second is needed for links and
    // junctions that are folders.
    const HANDLE handle = CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    // The handle's own attributes: the name may have been swapped since it was looked at.
    BY_HANDLE_FILE_INFORMATION information{};
    bool removed = GetFileInformationByHandle(handle, &information) &&
                   (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (removed) {
        FILE_DISPOSITION_INFO disposition{TRUE};
        removed = SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof(disposition));
    }
    // CloseHandle may change the last error, so it is taken before and put back after.
    const DWORD error = removed ? ERROR_SUCCESS : GetLastError();
    CloseHandle(handle);
    SetLastError(error);
    return removed;
}

} // namespace mosswick::win32
