// The downloaded installer is started only as the bytes its publisher signed, with an
// Authenticode signature Windows accepts and the expected signer. The signed program here is a
// copy of the wmic stand-in signed at test time under a throw-away certificate
// (sign_test_program.sh). Wine's WinVerifyTrust checks the signature and the signed digest of the
// file (a byte changed after signing is refused, as is an unsigned program), but not that the
// signer's chain ends at a trusted root: the throw-away certificate passes here, where Windows
// would refuse it (CERT_E_UNTRUSTEDROOT). That part, and revocation, can only be seen on Windows.

#include "check.h"
#include "temporary_folder.h"

#include "installer_start.h"

#include <windows.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

using namespace mosswick::win32;

namespace {

std::wstring temporaryFolder()
{
    return test::temporaryFolder(L"mosswick-installer-");
}

std::wstring besideThisProgram(const std::wstring &name)
{
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    std::wstring path(buffer, length);
    return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}

// A real, unsigned program that ends at once: the device-identity test's stand-in for wmic.
std::wstring copyOfAProgram(const std::wstring &folder)
{
    const std::wstring copy = folder + L"\\Mosswick-Setup.exe";
    DeleteFileW(copy.c_str());
    CopyFileW(besideThisProgram(L"stub\\wmic.exe").c_str(), copy.c_str(), TRUE);
    return copy;
}

std::wstring signedProgram()
{
    return besideThisProgram(L"signed\\Mosswick-Setup.exe");
}

std::string signedThumbprint()
{
    std::ifstream in(std::filesystem::path(besideThisProgram(L"signed\\thumbprint.txt")));
    std::string text;
    std::getline(in, text);
    return text;
}

std::wstring writeFile(const std::wstring &path, const std::string &bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return path;
}

InstallerRequest requestFor(const std::wstring &path)
{
    std::string error;
    const LockedFile file(path, error);
    InstallerRequest request;
    request.path = path;
    request.sha256Hex = file.sha256Hex();
    request.size = file.size();
    return request;
}

} // namespace

TEST_CASE(digestIsTheFilesSha256)
{
    const std::wstring folder = temporaryFolder();
    const std::wstring path = writeFile(folder + L"\\abc.bin", "abc");
    std::string error;
    const LockedFile file(path, error);
    CHECK(file.isOpen());
    CHECK_EQUAL(error, std::string(), "open");
    CHECK_EQUAL(file.size(), 3ull, "size");
    CHECK_EQUAL(file.sha256Hex(), std::string("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"), "abc");
    // Twice through the same handle: each digest reads the whole file.
    CHECK_EQUAL(file.sha256Hex(), std::string("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"), "again");
}

// While the check holds the file, nobody can write it, delete it or put another file in its place.
TEST_CASE(heldFileCannotBeChangedOrSwapped)
{
    const std::wstring folder = temporaryFolder();
    const std::wstring path = writeFile(folder + L"\\held.exe", "the checked bytes");
    const std::wstring other = writeFile(folder + L"\\other.exe", "someone else's program");
    {
        std::string error;
        const LockedFile file(path, error);
        CHECK(file.isOpen());
        HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        CHECK(writer == INVALID_HANDLE_VALUE);
        if (writer != INVALID_HANDLE_VALUE)
            CloseHandle(writer);
        CHECK(!DeleteFileW(path.c_str()));
        CHECK(!MoveFileExW(other.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
        CHECK(!MoveFileW(path.c_str(), (folder + L"\\moved.exe").c_str()));
        // Readers may still look, as the program loader does.
        HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        CHECK(reader != INVALID_HANDLE_VALUE);
        if (reader != INVALID_HANDLE_VALUE)
            CloseHandle(reader);
    }
    // A writer that got there first keeps the check out.
    HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    std::string error;
    const LockedFile blocked(path, error);
    CHECK(!blocked.isOpen());
    CHECK_EQUAL(error, std::string("another program has it open for writing"), "open writer");
    CloseHandle(writer);
    CHECK(DeleteFileW(path.c_str()));
    DeleteFileW(other.c_str());
}

TEST_CASE(unsignedProgramIsRefused)
{
    const std::wstring folder = temporaryFolder();
    const std::wstring path = copyOfAProgram(folder);
    InstallerRequest request = requestFor(path);
    CHECK(request.size > 0);
    const InstallerStartResult result = startVerifiedInstaller(request);
    CHECK(!result.started);
    CHECK(result.refused);
    CHECK_EQUAL(result.error.rfind("its Authenticode signature was not accepted (0x", 0), std::size_t(0), result.error);

    std::string error;
    const LockedFile file(path, error);
    const AuthenticodeResult signature = checkAuthenticode(file, path);
    CHECK(!signature.trusted);
    CHECK(signature.status != 0);
    std::printf("    (WinVerifyTrust answered 0x%08lX)\n", static_cast<unsigned long>(signature.status));
    DeleteFileW(path.c_str());
}

TEST_CASE(fileThatIsNoProgramIsRefused)
{
    const std::wstring folder = temporaryFolder();
    const std::wstring path = writeFile(folder + L"\\Mosswick-Setup.exe", std::string(4096, 'x'));
    const InstallerStartResult result = startVerifiedInstaller(requestFor(path));
    CHECK(!result.started);
    CHECK(result.refused);
    DeleteFileW(path.c_str());
}

// The bytes that would run are not the signed ones: refused before the signature is even read.
TEST_CASE(changedBytesAreRefused)
{
    const std::wstring folder = temporaryFolder();
    const std::wstring path = copyOfAProgram(folder);
    const InstallerRequest signedOne = requestFor(path);

    InstallerRequest request = signedOne;
    request.checkSignature = false;
    request.sha256Hex = std::string(64, '0');
    InstallerStartResult result = startVerifiedInstaller(request);
    CHECK(!result.started && result.refused);
    CHECK_EQUAL(result.error, std::string("its SHA-256 digest differs from the signed one"), "digest");

    request = signedOne;
    request.checkSignature = false;
    request.size += 1;
    result = startVerifiedInstaller(request);
    CHECK(!result.started && result.refused);
    CHECK_EQUAL(result.error, std::string("its size differs from the signed one"), "size");

    request = signedOne;
    request.path = folder + L"\\missing.exe";
    result = startVerifiedInstaller(request);
    CHECK(!result.started && result.refused);
    DeleteFileW(path.c_str());
}

// With the signature check switched off (development builds only), the checked bytes start.
TEST_CASE(checkedProgramStarts)
{
    const std::wstring folder = temporaryFolder();
    const std::wstring path = copyOfAProgram(folder);
    InstallerRequest request = requestFor(path);
    request.checkSignature = false;
    request.sha256Hex = [&] {
        std::string upper = request.sha256Hex;
        for (char &c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return upper;
    }();
    const InstallerStartResult result = startVerifiedInstaller(request);
    CHECK(result.started);
    CHECK(!result.refused);
    CHECK_EQUAL(result.error, std::string(), "start");
}

TEST_CASE(signedProgramNamesItsSigner)
{
    const std::wstring path = signedProgram();
    std::string error;
    const LockedFile file(path, error);
    CHECK(file.isOpen());
    const AuthenticodeResult signature = checkAuthenticode(file, path);
    CHECK_EQUAL(signature.error, std::string(), "signature");
    CHECK(signature.trusted);
    CHECK_EQUAL(signature.subject, std::string("Mosswick Test Publisher"), "subject");
    CHECK_EQUAL(signature.thumbprint, signedThumbprint(), "thumbprint");
    CHECK_EQUAL(signature.thumbprint.size(), std::size_t(40), "thumbprint length");
}

// Copied into a folder of its own, as a download would be, then started (or not) by signer rule.
TEST_CASE(onlyTheExpectedSignerStarts)
{
    const std::wstring folder = temporaryFolder();
    const std::wstring path = folder + L"\\Mosswick-Setup-signed.exe";
    DeleteFileW(path.c_str());
    CHECK(CopyFileW(signedProgram().c_str(), path.c_str(), TRUE));
    std::string lowerThumbprint = signedThumbprint();
    for (char &c : lowerThumbprint)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    struct Row
    {
        const char *name;
        std::string signer;
        bool starts;
    };
    const Row rows[] = {
        {"any valid signature", "", true},
        {"subject", "Mosswick Test Publisher", true},
        {"thumbprint", lowerThumbprint, true},
        {"another subject", "Mosswick Ltd", false},
        {"another thumbprint", std::string(40, 'A'), false},
    };
    for (const Row &row : rows) {
        InstallerRequest request = requestFor(path);
        request.signer = row.signer;
        const InstallerStartResult result = startVerifiedInstaller(request);
        CHECK_EQUAL(result.started, row.starts, row.name);
        CHECK_EQUAL(result.refused, !row.starts, row.name);
        if (!row.starts)
            CHECK_EQUAL(result.error, std::string("it is signed by \"Mosswick Test Publisher\", not by the publisher"), row.name);
    }
    DeleteFileW(path.c_str());
}

// A byte changed after signing: the digest the description names may be made to match, the
// signature cannot.
TEST_CASE(programChangedAfterSigningIsRefused)
{
    const std::wstring folder = temporaryFolder();
    const std::wstring path = folder + L"\\Mosswick-Setup-changed.exe";
    DeleteFileW(path.c_str());
    CHECK(CopyFileW(signedProgram().c_str(), path.c_str(), TRUE));
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER middle = {};
    middle.QuadPart = 20000;
    SetFilePointerEx(file, middle, nullptr, FILE_BEGIN);
    char byte = 0;
    DWORD done = 0;
    ReadFile(file, &byte, 1, &done, nullptr);
    byte = static_cast<char>(byte ^ 0x5a);
    SetFilePointerEx(file, middle, nullptr, FILE_BEGIN);
    WriteFile(file, &byte, 1, &done, nullptr);
    CloseHandle(file);

    const InstallerStartResult result = startVerifiedInstaller(requestFor(path));
    CHECK(!result.started);
    CHECK(result.refused);
    CHECK_EQUAL(result.error.rfind("its Authenticode signature was not accepted (0x", 0), std::size_t(0), result.error);
    DeleteFileW(path.c_str());
}

TEST_CASE(signerRule)
{
    const std::string thumbprint = "A1B2C3D4E5F60718293A4B5C6D7E8F9012345678";
    struct Row
    {
        const char *name;
        std::string rule;
        std::string subject;
        bool matches;
    };
    const Row rows[] = {
        {"no rule accepts any signer", "", "Anyone", true},
        {"subject", "Mosswick Ltd", "Mosswick Ltd", true},
        {"subject differs in case", "mosswick ltd", "Mosswick Ltd", false},
        {"other subject", "Mosswick Ltd", "Mosswick Ltd Evil", false},
        {"thumbprint", thumbprint, "Anyone", true},
        {"thumbprint lower case with blanks", "a1 b2 c3 d4 e5 f6 07 18 29 3a 4b 5c 6d 7e 8f 90 12 34 56 78", "Anyone", true},
        {"other thumbprint", "0000000000000000000000000000000000000000", "Anyone", false},
        {"empty subject never matches", "x", "", false},
    };
    for (const Row &row : rows)
        CHECK_EQUAL(signerMatches(row.rule, row.subject, thumbprint), row.matches, row.name);
}

int wmain()
{
    return mosswick::win32::test::runAll();
}
