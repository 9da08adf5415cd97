// Registry values: the nameapp scheme written and read back, the theme value, the device identity.

#include "check.h"

#include "device_registry.h"
#include "registry_values.h"
#include "title_bar_theme.h"
#include "url_scheme_registration.h"

#include <windows.h>

using namespace mosswick::win32;

namespace {
// Checks the registry helpers against the real registry of the account that runs the tests. Each
// case writes values under HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE, partly through the helpers and
// partly with raw Win32 calls, then reads them back through the helpers. Registry content outlives
// the process, so cases that depend on a missing key delete it first with deleteTree. The
// SQMClient case creates a key under HKEY_LOCAL_MACHINE, which needs a process with the right to
// write there.
const char *scratchKey = "Software\\MosswickTests\\Registry";

// Both results are ignored, so a key that is not there counts as deleted. That lets a case call
// this before its first write as well as after its last check.
void deleteTree(HKEY root, const wchar_t *key)
{
    RegDeleteTreeW(root, key);
    RegDeleteKeyW(root, key);
}

// Lets the cases compare statuses as text. A value outside the four enumerators falls through to
// "?", which matches no expected name.
std::string statusName(RegistryRead status)
{
    switch (status) {
    case RegistryRead::Found:
        return "Found";
    case RegistryRead::ValueMissing:
        return "ValueMissing";
    case RegistryRead::KeyMissing:
        return "KeyMissing";
    case RegistryRead::Failed:
        return "Failed";
    }
    return "?";
}
} // namespace

TEST_CASE(urlSchemeIsWrittenAndReadBack)
{
    // Starts without the scheme key, so a default value left from earlier cannot spoil the check
    // that registerUrlScheme writes no description.
    deleteTree(HKEY_CURRENT_USER, L"Software\\Classes\\nameapp");
    const std::string first = "C:\\Program Files\\Mosswick\\Mosswick.exe";
    CHECK(registerUrlScheme(first));

    // The status is checked beside the value because an empty text alone would not show that the
    // marker exists.
    const RegistryText marker = readRegistryString(HKEY_CURRENT_USER, urlSchemeKey, "URL Protocol");
    CHECK_EQUAL(statusName(marker.status), std::string("Found"), "URL Protocol");
    CHECK_EQUAL(marker.value, std::string(), "URL Protocol is empty");
    // An empty value name addresses the key's default value.
    const RegistryText description = readRegistryString(HKEY_CURRENT_USER, urlSchemeKey, "");
    CHECK_EQUAL(statusName(description.status), std::string("ValueMissing"), "no description on the scheme key");
    // The program path must be quoted because it contains a space, and "%1" has quotes of its own
    // so that the link is passed as one argument.
    const RegistryText command = readRegistryString(HKEY_CURRENT_USER, urlSchemeCommandKey, "");
    CHECK_EQUAL(command.value, std::string("\"C:\\Program Files\\Mosswick\\Mosswick.exe\" \"%1\""), "command");

    // A moved installation: the next start points the scheme at the new place.
    const std::string moved = "D:\\Apps\\M\xC3\xB6sswick $x'\\Mosswick.exe";
    // This path holds a UTF-8 "ö", a space, a dollar sign and an apostrophe, and all of them must
    // come back unchanged.
    CHECK(registerUrlScheme(moved));
    CHECK_EQUAL(readRegistryString(HKEY_CURRENT_USER, urlSchemeCommandKey, "").value, "\"" + moved + "\" \"%1\"",
                "rewritten command");
    CHECK(!registerUrlScheme(""));
    deleteTree(HKEY_CURRENT_USER, L"Software\\Classes\\nameapp");
}

TEST_CASE(runningExecutablePathIsThisProgram)
{
    const std::string path = runningExecutablePath();
    CHECK(path.size() > 4);
    CHECK_EQUAL(path.substr(path.size() - 4), std::string(".exe"), "extension");
    // Ties the check to the name of the test program: a renamed target needs a new text here.
    CHECK(path.find("test_registry") != std::string::npos);
}

TEST_CASE(readsTellMissingKeysFromMissingValues)
{
    // Removes the parent of the scratch key too, since the first read must report KeyMissing and
    // not ValueMissing.
    deleteTree(HKEY_CURRENT_USER, L"Software\\MosswickTests");
    CHECK_EQUAL(statusName(readRegistryString(HKEY_CURRENT_USER, scratchKey, "Text").status),
                std::string("KeyMissing"), "before writing");
    // The bytes E2 82 AC are the euro sign in UTF-8, so the round trip covers text beyond ASCII.
    CHECK(writeRegistryString(HKEY_CURRENT_USER, scratchKey, "Text", "value \xE2\x82\xAC"));
    const RegistryText found = readRegistryString(HKEY_CURRENT_USER, scratchKey, "Text");
    CHECK_EQUAL(statusName(found.status), std::string("Found"), "written");
    CHECK_EQUAL(found.value, std::string("value \xE2\x82\xAC"), "value");
    CHECK_EQUAL(statusName(readRegistryString(HKEY_CURRENT_USER, scratchKey, "Other").status),
                std::string("ValueMissing"), "other value");

    // The raw API is used here because the reads below need a value that is not text, and a text
    // of exactly three characters (6 bytes) with no terminator.
    HKEY key = nullptr;
    RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\MosswickTests\\Registry", 0, KEY_SET_VALUE, &key);
    const DWORD number = 7;
    RegSetValueExW(key, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&number), sizeof(number));
    // A text stored without its terminator still reads whole.
    RegSetValueExW(key, L"Unterminated", 0, REG_SZ, reinterpret_cast<const BYTE *>(L"abc"), 3 * sizeof(wchar_t));
    RegCloseKey(key);
    // A value of the wrong type is there but unreadable as text, so it must give Failed rather
    // than ValueMissing.
    CHECK_EQUAL(statusName(readRegistryString(HKEY_CURRENT_USER, scratchKey, "Number").status),
                std::string("Failed"), "number read as text");
    CHECK_EQUAL(readRegistryString(HKEY_CURRENT_USER, scratchKey, "Unterminated").value, std::string("abc"),
                "unterminated");
    // The fallback 0 differs from the stored 7, so a failed read cannot pass.
    CHECK_EQUAL(readRegistryDword(HKEY_CURRENT_USER, scratchKey, "Number").value_or(0), 7u, "number");
    CHECK(!readRegistryDword(HKEY_CURRENT_USER, scratchKey, "Text").has_value());
    deleteTree(HKEY_CURRENT_USER, L"Software\\MosswickTests");
}

TEST_CASE(themeValueChoosesTheTitleBar)
{
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0,
                    nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    // Only 0 asks for a dark title bar; 1 and 2 both give a light one. The fallback 99 lies
    // outside the tested values, so a missing reading fails the comparison.
    for (const DWORD value : {0u, 1u, 2u}) {
        RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof(value));
        CHECK_EQUAL(readAppsUseLightTheme().value_or(99), value, "AppsUseLightTheme");
        CHECK_EQUAL(darkTitleBarFor(value), value == 0, "dark for " + std::to_string(value));
    }
    // Only the value goes, the key stays: the two checks below need the setting to be absent.
    RegDeleteValueW(key, L"AppsUseLightTheme");
    RegCloseKey(key);
    CHECK(!readAppsUseLightTheme().has_value());
    // Without the value the title bar is left alone.
    CHECK(!applyTitleBarTheme(GetDesktopWindow()));
}

TEST_CASE(osIdentityNeedsTheSqmClientKey)
{
    deleteTree(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\SQMClient");
    CHECK(!readOsIdentity().has_value());

    HKEY key = nullptr;
    CHECK(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\SQMClient", 0, nullptr, 0, KEY_SET_VALUE,
                          nullptr, &key, nullptr) == ERROR_SUCCESS);
    // The key without the value: the machine ID reads as the empty text.
    auto identity = readOsIdentity();
    // The key alone decides whether there is an identity; a missing MachineId still gives one,
    // with an empty ID.
    CHECK(identity.has_value());
    if (identity)
        CHECK_EQUAL(identity->machineId, std::string(), "machine ID without the value");

    const wchar_t *machineId = L"{8A3C1B7E-0000-4000-8000-00000000A1B2}";
    // The size is in bytes and includes the terminator: (38 + 1) * 2 = 78.
    RegSetValueExW(key, L"MachineId", 0, REG_SZ, reinterpret_cast<const BYTE *>(machineId),
                   static_cast<DWORD>((wcslen(machineId) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    identity = readOsIdentity();
    CHECK(identity.has_value());
    if (identity) {
        CHECK_EQUAL(identity->machineId, std::string("{8A3C1B7E-0000-4000-8000-00000000A1B2}"), "machine ID");
        // The product ID differs from machine to machine, so the expected text is read from the
        // registry instead of being written here.
        const RegistryText product =
            readRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "ProductID");
        CHECK_EQUAL(identity->productId, product.value, "product ID");
        CHECK_EQUAL(identity->computerName, computerDnsFullyQualifiedName(), "computer name");
        CHECK(!identity->computerName.empty());
    }
    deleteTree(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\SQMClient");
}

int wmain()
{
    return mosswick::win32::test::runAll();
}
