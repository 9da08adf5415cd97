/*
 * Opens, creates and deletes files and folders by a single name below an already open folder
 * handle. A caller starts with openFolder on an absolute path and passes each returned handle on
 * as the next parent, so no later step resolves the whole path again. The child functions share
 * openRelative, which checks the name, opens the object without following a link and then inspects
 * the handle it got. Handles that are returned belong to the caller, who gives them back through
 * closeHandle.
 */
#include "relative_open.h"

#include <windows.h>

#include <winternl.h>

namespace mosswick::win32 {

namespace {

// NtCreateFile is the one call that opens relative to a folder's handle; ntdll is always loaded.
using NtCreateFileFunction = LONG(NTAPI *)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                           ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);

// The lookup runs once, on the first call; later calls reuse the stored pointer, a null one
// included.
NtCreateFileFunction ntCreateFile()
{
    static const auto function = reinterpret_cast<NtCreateFileFunction>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtCreateFile")));
    return function;
}

// fileOpen and directoryFile have the same value but belong to different parameters, the
// disposition and the options, so they must not be swapped or combined.
constexpr ULONG fileOpen = 0x00000001;       // FILE_OPEN
constexpr ULONG fileOpenIf = 0x00000003;     // FILE_OPEN_IF
constexpr ULONG directoryFile = 0x00000001;  // FILE_DIRECTORY_FILE
constexpr ULONG nonDirectoryFile = 0x00000040; // FILE_NON_DIRECTORY_FILE
constexpr ULONG synchronousIo = 0x00000020;  // FILE_SYNCHRONOUS_IO_NONALERT
constexpr ULONG openReparsePoint = 0x00200000; // FILE_OPEN_REPARSE_POINT
constexpr ULONG deleteOnClose = 0x00001000;  // FILE_DELETE_ON_CLOSE
constexpr ULONG objectCaseInsensitive = 0x00000040; // OBJ_CASE_INSENSITIVE

// wsprintfA is not told the buffer's size. The fixed text and eight digits take 20 characters and
// the terminator one, which leaves 43 for what.
std::string statusText(const char *what, LONG status)
{
    char buffer[64];
    wsprintfA(buffer, "%s (status 0x%08lX)", what, static_cast<unsigned long>(status));
    return buffer;
}

Opened openRelative(void *parent, const std::wstring &name, ACCESS_MASK access, ULONG disposition, ULONG options)
{
    Opened result;
    // A separator would let one call descend several pieces with only the last one checked, and a
    // colon would name a stream of a file.
    if (name.empty() || name.find_first_of(L"\\/:") != std::wstring::npos || name == L"." || name == L"..") {
        result.error = "not a single name";
        return result;
    }
    const NtCreateFileFunction create = ntCreateFile();
    if (!create) {
        result.error = "NtCreateFile is not available";
        return result;
    }
    // The lengths count bytes, not characters: "logs" gives 8. The buffer is name's own, so name
    // must stay alive and unchanged until the call returns.
    UNICODE_STRING objectName;
    objectName.Buffer = const_cast<PWSTR>(name.c_str());
    objectName.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    objectName.MaximumLength = objectName.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &objectName, objectCaseInsensitive, static_cast<HANDLE>(parent), nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    // The synchronous option requires SYNCHRONIZE, and the attribute query below needs
    // FILE_READ_ATTRIBUTES, so both are added to whatever the caller asks for.
    const LONG status = create(&handle, access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &attributes, &io, nullptr,
                               FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               disposition, options | synchronousIo | openReparsePoint, nullptr, 0);
    if (status < 0 || !handle) {
        result.error = statusText("cannot open", status);
        return result;
    }
    // Opened as it is, not followed: a reparse point is refused here.
    FILE_ATTRIBUTE_TAG_INFO tag{};
    // Asked of the handle rather than the name, so the object examined is the very one that is
    // returned.
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof(tag))) {
        result.error = "cannot read its attributes (error " + std::to_string(GetLastError()) + ")";
        CloseHandle(handle);
        return result;
    }
    if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        result.error = "it is a link (a reparse point)";
        result.reparsePoint = true;
        CloseHandle(handle);
        return result;
    }
    result.handle = handle;
    return result;
}

} // namespace

Opened openFolder(const std::wstring &path)
{
    Opened result;
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. Links in this path are
    // followed, unlike those met by openRelative.
    const HANDLE handle = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        result.error = "cannot open the folder (error " + std::to_string(GetLastError()) + ")";
        return result;
    }
    result.handle = handle;
    return result;
}

Opened openChildFolder(void *parent, const std::wstring &name, bool create)
{
    // With create set an existing folder is opened and a missing one made; without it a missing
    // one is an error. directoryFile makes the open fail when the name belongs to a file.
    return openRelative(parent, name, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY,
                        create ? fileOpenIf : fileOpen, directoryFile);
}

Opened createChildFile(void *parent, const std::wstring &name)
{
    // An existing file is opened with its contents intact, because an overwriting disposition
    // would destroy them before the link count is known.
    Opened opened = openRelative(parent, name, GENERIC_WRITE, fileOpenIf, nonDirectoryFile);
    if (!opened.handle)
        return opened;
    BY_HANDLE_FILE_INFORMATION information{};
    const HANDLE handle = static_cast<HANDLE>(opened.handle);
    if (!GetFileInformationByHandle(handle, &information)) {
        opened.error = "cannot read its attributes (error " + std::to_string(GetLastError()) + ")";
    } else if (information.nNumberOfLinks > 1) {
        opened.error = "it has other names (a hard link)";
        // The flag therefore also covers hard links here, not only reparse points.
        opened.reparsePoint = true;
    } else if (GetFileType(handle) != FILE_TYPE_DISK) {
        opened.error = "it is not a plain file";
    } else {
        // Emptied only now that it is known to be ours to write.
        FILE_END_OF_FILE_INFO end{};
        // The zeroed structure sets the end of the file to 0, which cuts off the old contents.
        if (SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof(end)))
            return opened;
        opened.error = "cannot empty it (error " + std::to_string(GetLastError()) + ")";
    }
    // Each refusal after the open ends here; clearing the handle keeps the rule that an error
    // comes with a null handle.
    CloseHandle(handle);
    opened.handle = nullptr;
    return opened;
}

bool removeChildFile(void *parent, const std::wstring &name)
{
    // Deletion is requested with the open, which needs DELETE access, and takes effect through the
    // close below.
    Opened opened = openRelative(parent, name, DELETE, fileOpen, nonDirectoryFile | deleteOnClose);
    if (!opened.handle)
        return false;
    CloseHandle(static_cast<HANDLE>(opened.handle));
    return true;
}

// Null is accepted, so the handle of a failed open may be passed without a check.
void closeHandle(void *handle)
{
    if (handle)
        CloseHandle(static_cast<HANDLE>(handle));
}

} // namespace mosswick::win32
