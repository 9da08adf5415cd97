// Web addresses reach the browser through the shell: Wine is told to use a stand-in browser (a
// script that records what it gets), and ShellExecute's "open" must hand it the address unchanged.
// Anything but a web address never reaches the shell.

#include "check.h"

#include "registry_values.h"
#include "text_conversion.h"
#include "url_opening.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace mosswick::win32;

namespace {
std::string environment(const wchar_t *name)
{
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return utf16ToUtf8(value).value_or("");
}

// Wine's own translation of a path of the host (Linux) to a Windows one.
std::wstring windowsPath(const std::string &path)
{
    using Translate = wchar_t *(CDECL *)(const char *);
    const auto translate = reinterpret_cast<Translate>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (translate == nullptr || path.empty())
        return {};
    wchar_t *translated = translate(path.c_str());
    if (translated == nullptr)
        return {};
    std::wstring result(translated);
    HeapFree(GetProcessHeap(), 0, translated);
    return result;
}

// Where the stand-in browser writes (its environment comes from the test's start, not from this
// process).
std::wstring logPath()
{
    return windowsPath(environment(L"MOSSWICK_BROWSER_LOG"));
}

std::string readLog()
{
    std::ifstream file(std::filesystem::path(logPath()), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The stand-in browser runs in a process of its own; its line comes a moment later.
std::string waitForLog(const std::string &expected, DWORD timeoutMs)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    std::string text = readLog();
    while (text != expected && GetTickCount64() < deadline) {
        Sleep(100);
        text = readLog();
    }
    return text;
}
} // namespace

TEST_CASE(webAddressesOnly)
{
    const struct
    {
        const char *url;
        bool web;
    } rows[] = {
        {"https://www.mosswick.app/oauth2/authorize?code_challenge=a-b_c&state=x", true},
        {"HTTP://127.0.0.1:8080/get-started?from=app", true},
        {"http://", false},
        {"https:", false},
        {"file:///C:/windows/system32/notepad.exe", false},
        {"C:\\windows\\system32\\notepad.exe", false},
        {"notepad.exe", false},
        {"javascript:alert(1)", false},
        {"nameapp://callback?code=1", false},
        {"https://example.org/a b", false},
        {"https://example.org/\r\nx", false},
        {"", false},
    };
    for (const auto &row : rows)
        CHECK_EQUAL(isWebAddress(row.url), row.web, row.url);
    CHECK(!isWebAddress("https://example.org/" + std::string(9000, 'a')));
}

TEST_CASE(addressReachesTheBrowser)
{
    const std::string browser = environment(L"MOSSWICK_FAKE_BROWSER");
    CHECK(!browser.empty());
    CHECK(!logPath().empty());
    if (browser.empty() || logPath().empty())
        return;
    DeleteFileW(logPath().c_str());
    CHECK(writeRegistryString(HKEY_CURRENT_USER, "Software\\Wine\\WineBrowser", "Browsers", browser));

    const std::string url = "https://www.mosswick.app/oauth2/authorize?code_challenge=E9Melhoa2Ow_vFj-Xj&state=dBjft";
    const UrlOpenResult opened = openInBrowser(url);
    CHECK(opened.opened);
    CHECK_EQUAL(opened.error, std::string(), "error");
    CHECK_EQUAL(waitForLog(url + "\n", 30000), url + "\n", "what the browser got");

    // A path or another scheme is refused before the shell sees it: the browser gets nothing more.
    for (const char *refused : {"C:\\windows\\system32\\notepad.exe", "file:///C:/windows/win.ini", "nameapp://x"}) {
        const UrlOpenResult result = openInBrowser(refused);
        CHECK(!result.opened);
        CHECK_EQUAL(result.error, std::string("not a web address"), refused);
    }
    Sleep(1000);
    CHECK_EQUAL(readLog(), url + "\n", "nothing else opened");
    DeleteFileW(logPath().c_str());
}

int wmain()
{
    return mosswick::win32::test::runAll();
}
