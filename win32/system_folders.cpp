/*
 * Asks Windows for its standard folders, processor architecture and elevation state, and creates
 * folders that only administrators can change. The folder queries turn each failure into an empty
 * string, while makeAdministratorsFolder uses an empty string for success and a text for the
 * reason it failed. That function creates first and inspects afterwards, and it accepts a folder
 * that was already there only after checking its owner, for which isElevated is consulted too.
 */
#include "system_folders.h"

#include "text_conversion.h"

#include <windows.h>

#include <optional>

#include <knownfolders.h>
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

namespace mosswick::win32 {

namespace {

std::string knownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    // KF_FLAG_DONT_VERIFY: the folder's name is what matters here, not whether it exists yet.
    const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path);
    std::string folder;
    if (SUCCEEDED(result) && path)
        folder = utf16ToUtf8(std::wstring_view(path)).value_or(std::string());
    // The path must be freed whether or not the call succeeded; CoTaskMemFree accepts null.
    CoTaskMemFree(path);
    return folder;
}

} // namespace

std::string windowsFolder()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    // Unlike GetWindowsDirectoryW, this gives the shared system folder even in a Terminal Services
    // session. A buffer that is too small yields the size needed instead of a length, which the
    // test against MAX_PATH catches.
    const UINT length = GetSystemWindowsDirectoryW(buffer, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH)
        return std::string();
    return utf16ToUtf8(std::wstring_view(buffer, length)).value_or(std::string());
}

std::string programFilesFolder()
{
    return knownFolder(FOLDERID_ProgramFiles);
}

std::string programFilesX86Folder()
{
    return knownFolder(FOLDERID_ProgramFilesX86);
}

std::string programDataFolder()
{
    return knownFolder(FOLDERID_ProgramData);
}

std::string nativeArchitecture()
{
    SYSTEM_INFO info{};
    // GetSystemInfo would tell a 32-bit process on AMD64 Windows that the processor is x86; this
    // call reports AMD64.
    GetNativeSystemInfo(&info);
    switch (info.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_AMD64:
        return "AMD64";
    case PROCESSOR_ARCHITECTURE_ARM64:
        return "ARM64";
    case PROCESSOR_ARCHITECTURE_INTEL:
        return "x86";
    default:
        return std::string();
    }
}

// A token that cannot be opened or queried counts as not elevated.
bool isElevated()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool elevated =
        GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size) && elevation.TokenIsElevated != 0;
    CloseHandle(token);
    return elevated;
}

namespace {

// Owned by SYSTEM, Administrators or TrustedInstaller (Program Files), or by this process's own
// user when it runs elevated (an elevated administrator may own what it made).
bool ownedByAdministrators(const std::wstring &path)
{
    // owner points into descriptor, so descriptor is freed only after the last comparison, and
    // owner is not freed on its own.
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    bool trusted = IsWellKnownSid(owner, WinLocalSystemSid) || IsWellKnownSid(owner, WinBuiltinAdministratorsSid);
    if (!trusted) {
        // This account is compared through its SID in text form; the converted SID is a separate
        // allocation with its own LocalFree.
        PSID installer = nullptr;
        if (ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", &installer)) {
            trusted = EqualSid(owner, installer);
            LocalFree(installer);
        }
    }
    if (!trusted && isElevated()) {
        HANDLE token = nullptr;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
            // The call writes the TOKEN_USER and, behind it in the same buffer, the SID it points
            // to. A SID takes at most 68 bytes, so 256 are enough; the alignment allows the bytes
            // to be read as the structure.
            alignas(TOKEN_USER) unsigned char buffer[256] = {};
            DWORD size = 0;
            if (GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size))
                trusted = EqualSid(owner, reinterpret_cast<TOKEN_USER *>(buffer)->User.Sid);
            CloseHandle(token);
        }
    }
    LocalFree(descriptor);
    return trusted;
}

} // namespace

std::string makeAdministratorsFolder(const std::string &path)
{
    const std::optional<std::wstring> wide = utf8ToUtf16(path);
    if (!wide)
        return "the folder's name is not valid text";
    // Protected (no inherited entries): full control for SYSTEM and Administrators, read and list
    // for users, for this folder and everything made in it.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;BU)",
                                                              SDDL_REVISION_1, &descriptor, nullptr))
        return "cannot build the folder's access rules (error " + std::to_string(GetLastError()) + ")";
    // Handing the rules to CreateDirectoryW puts them on the folder from its first moment; setting
    // them afterwards would leave a gap with inherited rights.
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    const BOOL made = CreateDirectoryW(wide->c_str(), &attributes);
    // Saved before LocalFree, which may change the last error.
    const DWORD error = made ? ERROR_SUCCESS : GetLastError();
    LocalFree(descriptor);
    if (!made && error != ERROR_ALREADY_EXISTS)
        return "cannot make the folder (error " + std::to_string(error) + ")";
    // ERROR_ALREADY_EXISTS is also what a plain file of this name causes, so the kind of object is
    // checked here.
    const DWORD found = GetFileAttributesW(wide->c_str());
    if (found == INVALID_FILE_ATTRIBUTES || !(found & FILE_ATTRIBUTE_DIRECTORY))
        return "it is not a folder";
    if (found & FILE_ATTRIBUTE_REPARSE_POINT)
        return "it is a link";
    // One made before by someone else (a user may make folders in ProgramData) is theirs to change.
    if (!made && !ownedByAdministrators(*wide))
        return "it belongs to a user, not to the administrators";
    return std::string();
}

} // namespace mosswick::win32
