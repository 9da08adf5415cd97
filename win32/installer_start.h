#pragma once

// Starting a downloaded installer only when it is the file its publisher signed: the bytes are
// checked through a handle that shares neither write nor delete, Authenticode has to accept the
// file's signature and name the expected signer, and the program is started before that handle
// is let go, so nothing can swap the file between the checks and the start.

#include <string>

namespace mosswick::win32 {

// A file opened for reading that nobody can write to, rename or delete while it is open.
class LockedFile
{
public:
    // Refuses a reparse point, a folder and a file with a second name; error says why.
    LockedFile(const std::wstring &path, std::string &error);
    ~LockedFile();
    LockedFile(const LockedFile &) = delete;
    LockedFile &operator=(const LockedFile &) = delete;

    bool isOpen() const { return m_handle != nullptr; }
    void *handle() const { return m_handle; }
    unsigned long long size() const { return m_size; }
    // Lower-case hexadecimal SHA-256 of the whole file, read through the handle; empty on failure.
    std::string sha256Hex() const;

private:
    void *m_handle = nullptr;
    unsigned long long m_size = 0;
};

struct AuthenticodeResult
{
    bool trusted = false;
    long status = 0;        // WinVerifyTrust's answer
    std::string subject;    // the signer certificate's simple name (UTF-8)
    std::string thumbprint; // its SHA-1 thumbprint, upper-case hexadecimal
    std::string error;
};

// WinVerifyTrust (generic Authenticode policy, no user interface) on the open file.
AuthenticodeResult checkAuthenticode(const LockedFile &file, const std::wstring &path);

// Whether the signer is the one expected: rule is a thumbprint (40 hexadecimal digits, blanks
// and case ignored) or the exact subject name; an empty rule accepts any signer.
bool signerMatches(const std::string &rule, const std::string &subject, const std::string &thumbprint);

struct InstallerRequest
{
    std::wstring path;
    std::string sha256Hex; // as published, lower or upper case
    unsigned long long size = 0;
    bool checkSignature = true;
    std::string signer; // see signerMatches
};

struct InstallerStartResult
{
    bool started = false;
    bool refused = false; // a check failed: the file is not the publisher's and is to go
    std::string error;    // why not, for the user
};

// Opens (LockedFile), checks size and digest, then the signature and signer, and starts the
// program, elevated through the consent prompt when its manifest asks for it.
InstallerStartResult startVerifiedInstaller(const InstallerRequest &request);

} // namespace mosswick::win32
