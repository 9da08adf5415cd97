// The device identity from the machine's own values: the registry identifiers this test writes and
// wmic's answers (a stand-in wmic found first on PATH, answering as the real one does). The
// identifier is the SHA-256 of the five values joined with "-", as the sign-in sends it; the Qt
// side's test (test_auth_device) expects the same digest from the same answers.

#include "check.h"

#include "device_registry.h"
#include "program_runner.h"
#include "registry_values.h"
#include "text_conversion.h"
#include "url_scheme_registration.h"

#include <windows.h>

#include <bcrypt.h>

#include <optional>

using namespace mosswick::win32;

namespace {
const char *currentVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
const char *sqmClientKey = "SOFTWARE\\Microsoft\\SQMClient";
const std::string productId = "00330-80000-00000-AA123";
const std::string machineId = "{5A8B1C2D-3E4F-4A5B-9C6D-7E8F9A0B1C2D}";
const std::string expectedIdentifier = "51e4947c2322ad5c386f2c9268ea77b72cf67a66a551aaaa16364193fd81c6aa";

std::string sha256Hex(const std::string &text)
{
    unsigned char digest[32] = {};
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
              BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0)) &&
              BCRYPT_SUCCESS(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char *>(text.data())),
                                            static_cast<ULONG>(text.size()), 0)) &&
              BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, sizeof(digest), 0));
    if (hash != nullptr)
        BCryptDestroyHash(hash);
    if (algorithm != nullptr)
        BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!ok)
        return {};
    static const char *hex = "0123456789abcdef";
    std::string result;
    for (const unsigned char byte : digest) {
        result += hex[byte >> 4];
        result += hex[byte & 0x0F];
    }
    return result;
}

// The folder of this program's stand-in wmic.
std::wstring stubFolder()
{
    std::wstring path = utf8ToUtf16(runningExecutablePath()).value_or(L"");
    return path.substr(0, path.find_last_of(L'\\')) + L"\\stub";
}

void setPath(const std::wstring &value)
{
    SetEnvironmentVariableW(L"PATH", value.c_str());
}

std::wstring currentPath()
{
    const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(L"PATH", value.data(), size));
    return value;
}

// The five fields as the sign-in joins them.
std::optional<std::string> fingerprintText()
{
    const std::optional<OsIdentity> identity = readOsIdentity();
    if (!identity)
        return std::nullopt;
    return identity->productId + "-" + identity->machineId + "-" + readWmicValue({"cpu", "get", "ProcessorId"}).value +
           "-" + readWmicValue({"baseboard", "get", "SerialNumber"}).value + "-" +
           readWmicValue({"diskdrive", "get", "SerialNumber"}).value;
}

// Restores the registry value it replaced when it goes.
class RegistryValueOverride
{
public:
    RegistryValueOverride(const char *key, const char *name, const std::string &value)
        : m_key(key), m_name(name), m_previous(readRegistryString(HKEY_LOCAL_MACHINE, key, name))
    {
        writeRegistryString(HKEY_LOCAL_MACHINE, key, name, value);
    }
    ~RegistryValueOverride()
    {
        if (m_previous.status == RegistryRead::Found)
            writeRegistryString(HKEY_LOCAL_MACHINE, m_key, m_name, m_previous.value);
        else
            RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, utf8ToUtf16(m_key).value().c_str(),
                               utf8ToUtf16(m_name).value().c_str());
    }
    RegistryValueOverride(const RegistryValueOverride &) = delete;
    RegistryValueOverride &operator=(const RegistryValueOverride &) = delete;

private:
    const char *m_key;
    const char *m_name;
    RegistryText m_previous;
};
} // namespace

TEST_CASE(identifierFromRegistryAndWmic)
{
    RegistryValueOverride product(currentVersionKey, "ProductID", productId);
    RegistryValueOverride machine(sqmClientKey, "MachineId", machineId);
    const std::wstring path = currentPath();
    setPath(stubFolder() + L";" + path);

    const std::optional<OsIdentity> identity = readOsIdentity();
    CHECK(identity.has_value());
    if (identity) {
        CHECK(!identity->computerName.empty());
        CHECK_EQUAL(identity->productId, productId, "product ID");
        CHECK_EQUAL(identity->machineId, machineId, "machine ID");
    }
    // The first disk's serial, without the column's blanks.
    CHECK_EQUAL(readWmicValue({"diskdrive", "get", "SerialNumber"}).value, std::string("S4EWNX0R123456"), "disk");
    const std::string text = fingerprintText().value_or("");
    CHECK_EQUAL(text, productId + "-" + machineId + "-BFEBFBFF000906EA-/7XK2Q13/CNWS2-S4EWNX0R123456", "joined");
    CHECK_EQUAL(sha256Hex(text), expectedIdentifier, "identifier");

    // Another machine ID is another machine.
    {
        RegistryValueOverride other(sqmClientKey, "MachineId", "{00000000-0000-0000-0000-000000000001}");
        CHECK(sha256Hex(fingerprintText().value_or("")) != expectedIdentifier);
    }
    setPath(path);
}

TEST_CASE(missingValues)
{
    RegistryValueOverride product(currentVersionKey, "ProductID", productId);
    RegistryValueOverride machine(sqmClientKey, "MachineId", machineId);
    const std::wstring path = currentPath();

    // Without any wmic on PATH the hardware fields read "Unknown".
    setPath(stubFolder() + L"\\missing");
    const WmicAnswer answer = readWmicValue({"cpu", "get", "ProcessorId"});
    CHECK_EQUAL(answer.value, std::string("Unknown"), "cpu without wmic");
    CHECK(!answer.error.empty());
    CHECK_EQUAL(fingerprintText().value_or(""), productId + "-" + machineId + "-Unknown-Unknown-Unknown", "joined");
    setPath(path);

    // A missing MachineId value reads as the empty text; a missing SQMClient key fails the details.
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\SQMClient", L"MachineId");
    CHECK_EQUAL(readOsIdentity().value_or(OsIdentity{}).machineId, std::string(), "missing value");
    CHECK(readOsIdentity().has_value());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\SQMClient");
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\SQMClient");
    CHECK(!readOsIdentity().has_value());
}

int wmain()
{
    return mosswick::win32::test::runAll();
}
