/*
 * Takes an installer through a chain of checks and starts it only when they have passed.
 * startVerifiedInstaller opens a LockedFile, compares size and digest, has checkAuthenticode and
 * signerMatches judge the signature if asked to, then creates the process. The handle in
 * LockedFile ties the steps together: digest and signature are checked through it, and it stays
 * open until the function returns, after the start. A failed check sets refused, while a failed
 * start leaves it false, so a caller can tell the two apart.
 */
#include "installer_start.h"

#include "text_conversion.h"

#include <windows.h>

#include <aclapi.h>
#include <bcrypt.h>
#include <shellapi.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace mosswick::win32 {

namespace {

// Call it straight after the failing call, before another Windows call replaces the thread's error
// code.
std::string lastError(const char *what)
{
    return std::string(what) + " (error " + std::to_string(GetLastError()) + ")";
}

std::string hex(const unsigned char *bytes, std::size_t length, bool upper)
{
    static const char lower[] = "0123456789abcdef";
    static const char capital[] = "0123456789ABCDEF";
    const char *digits = upper ? capital : lower;
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        // High four bits first: 0xAF gives "af", or "AF" with upper set.
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0f];
    }
    return text;
}

// Drops white space and raises the case, so that two spellings of one thumbprint compare equal.
// Any other character, or a count other than 40 digits, gives an empty string, which signerMatches
// takes as "not a thumbprint".
std::string normalisedThumbprint(const std::string &text)
{
    std::string digits;
    for (const char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        else if (!std::isspace(static_cast<unsigned char>(c)))
            return {};
    }
    return digits.size() == 40 ? digits : std::string();
}

// Whether the file belongs to the user this process runs as.
bool ownedByThisUser(HANDLE file)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return false;
    bool same = false;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD length = 0;
        // This first query is expected to fail and only reports the size, since the SID that goes
        // with a TOKEN_USER varies in length.
        GetTokenInformation(token, TokenUser, nullptr, 0, &length);
        std::vector<unsigned char> buffer(length);
        if (length > 0 && GetTokenInformation(token, TokenUser, buffer.data(), length, &length))
            same = EqualSid(owner, reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid) != FALSE;
        CloseHandle(token);
    }
    // owner points into the descriptor, so this has to come after EqualSid.
    LocalFree(descriptor);
    return same;
}

// winerror.h of some SDKs leaves it out.
constexpr DWORD elevationRequired = 740;

std::wstring folderOf(const std::wstring &path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

} // namespace

// error has to arrive empty: it is tested after the checks, so earlier text would make a good file
// fail. On failure the handle is closed here and m_handle stays null, which isOpen reports.
LockedFile::LockedFile(const std::wstring &path, std::string &error)
{
    // Sharing read only: until this handle is closed, no one can open the file to write, rename
    // or delete it. The reparse point itself is opened, never what it points to.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError() == ERROR_SHARING_VIOLATION ? std::string("another program has it open for writing")
                                                          : lastError("it cannot be opened");
        return;
    }
    // Attributes, link count and size come from the open handle, not from a second look at the
    // path. A link count above 1 means that another directory entry leads to the same content.
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!GetFileInformationByHandle(file, &info))
        error = lastError("it cannot be examined");
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        error = "it is a link";
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        error = "it is not a plain file";
    else if (info.nNumberOfLinks != 1)
        error = "it has another name";
    else if (!ownedByThisUser(file))
        error = "it belongs to another user";
    if (!error.empty()) {
        CloseHandle(file);
        return;
    }
    m_handle = file;
    // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301.
    m_size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

LockedFile::~LockedFile()
{
    if (m_handle)
        CloseHandle(m_handle);
}

std::string LockedFile::sha256Hex() const
{
    if (!m_handle)
        return {};
    // Rewinds first, because the position belongs to the handle and an earlier read through it
    // would leave it past the start.
    LARGE_INTEGER start = {};
    if (!SetFilePointerEx(m_handle, start, nullptr, FILE_BEGIN))
        return {};
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    std::string result;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) == 0
        && BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0) {
        std::vector<unsigned char> buffer(1024 * 1024);
        bool good = true;
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(m_handle, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
                good = false;
                break;
            }
            // A successful read of zero bytes is the end of the file. An empty file thus gets the
            // digest of no data, not a failure.
            if (got == 0)
                break;
            if (BCryptHashData(hash, buffer.data(), got, 0) != 0) {
                good = false;
                break;
            }
        }
        unsigned char digest[32] = {};
        // A read or hash error leaves result empty instead of giving the digest of a part.
        if (good && BCryptFinishHash(hash, digest, sizeof digest, 0) == 0)
            result = hex(digest, sizeof digest, false);
    }
    if (hash)
        BCryptDestroyHash(hash);
    if (algorithm)
        BCryptCloseAlgorithmProvider(algorithm, 0);
    return result;
}

AuthenticodeResult checkAuthenticode(const LockedFile &file, const std::wstring &path)
{
    AuthenticodeResult result;
    WINTRUST_FILE_INFO fileInfo = {};
    fileInfo.cbStruct = sizeof fileInfo;
    fileInfo.pcwszFilePath = path.c_str();
    // The open handle is what is checked: the name could lead elsewhere by now.
    fileInfo.hFile = file.handle();
    WINTRUST_DATA data = {};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    // VERIFY keeps the provider's state in hWVTStateData, which the signer lookup below reads and
    // the CLOSE call at the end releases.
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    result.status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    if (result.status == 0) {
        CRYPT_PROVIDER_DATA *provider = WTHelperProvDataFromStateData(data.hWVTStateData);
        // The first signer, then the first certificate of its chain, which is the signer's own.
        // Each step gives null when the one before did.
        CRYPT_PROVIDER_SGNR *signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
        CRYPT_PROVIDER_CERT *certificate = signer ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
        if (certificate && certificate->pCert) {
            wchar_t name[512] = {};
            CertGetNameStringW(certificate->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 512);
            result.subject = utf16ToUtf8(name).value_or(std::string());
            unsigned char sha1[20] = {};
            DWORD length = sizeof sha1;
            if (CertGetCertificateContextProperty(certificate->pCert, CERT_SHA1_HASH_PROP_ID, sha1, &length))
                result.thumbprint = hex(sha1, length, true);
            result.trusted = true;
        } else {
            result.error = "its signer could not be read";
        }
    } else {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result.status));
        result.error = std::string("its Authenticode signature was not accepted (") + code + ")";
    }
    // Runs on success and failure alike. The answer was stored in result.status before, so this
    // call cannot replace it. The provider, signer and certificate pointers end with the state,
    // which is why name and thumbprint were copied out above.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return result;
}

bool signerMatches(const std::string &rule, const std::string &subject, const std::string &thumbprint)
{
    if (rule.empty())
        return true;
    // A rule that is not 40 digits becomes empty. The test for that keeps it from matching a
    // thumbprint that could not be read, which is empty too.
    const std::string expected = normalisedThumbprint(rule);
    if (!expected.empty() && expected == normalisedThumbprint(thumbprint))
        return true;
    return !subject.empty() && rule == subject;
}

InstallerStartResult startVerifiedInstaller(const InstallerRequest &request)
{
    InstallerStartResult result;
    const auto refuse = [&result](const std::string &why) {
        result.refused = true;
        result.error = why;
        return result;
    };
    std::string error;
    const LockedFile file(request.path, error);
    if (!file.isOpen())
        return refuse(error);
    // Costs no read, so a wrong length ends here before the whole file is hashed.
    if (file.size() != request.size)
        return refuse("its size differs from the signed one");
    std::string expected = request.sha256Hex;
    // sha256Hex gives lower case, so a digest published in upper case would otherwise not match.
    std::transform(expected.begin(), expected.end(), expected.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string actual = file.sha256Hex();
    if (actual.empty())
        return refuse("it cannot be read");
    if (actual != expected)
        return refuse("its SHA-256 digest differs from the signed one");
    if (request.checkSignature) {
        const AuthenticodeResult signature = checkAuthenticode(file, request.path);
        if (!signature.trusted)
            return refuse(signature.error);
        if (!signerMatches(request.signer, signature.subject, signature.thumbprint))
            return refuse("it is signed by \"" + signature.subject + "\", not by the publisher");
    }

    // Started while the handle is still held: the loader maps the very bytes checked above.
    const std::wstring folder = folderOf(request.path);
    // CreateProcessW may write to its command line, hence a string of its own. The quotes keep a
    // path with blanks in one argument.
    std::wstring commandLine = L"\"" + request.path + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (CreateProcessW(request.path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
        // Closing these handles does not end the process; nothing here waits for it.
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        result.started = true;
        return result;
    }
    if (GetLastError() != elevationRequired) {
        result.error = lastError("it could not be started");
        return result;
    }
    // An installer whose manifest asks for administrator rights goes through the consent prompt.
    SHELLEXECUTEINFOW execute = {};
    execute.cbSize = sizeof execute;
    // NOASYNC makes the call finish its work before it returns, while file still holds the lock.
    execute.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
    execute.lpVerb = L"runas";
    execute.lpFile = request.path.c_str();
    execute.lpDirectory = folder.empty() ? nullptr : folder.c_str();
    execute.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&execute)) {
        result.error = lastError("it could not be started");
        return result;
    }
    if (execute.hProcess)
        CloseHandle(execute.hProcess);
    result.started = true;
    return result;
}

} // namespace mosswick::win32
