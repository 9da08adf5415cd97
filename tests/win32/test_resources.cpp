// The executable's resources, linked into this program from host/windows: icon group 101, the
// manifest and the version block.

#include "check.h"

#include "text_conversion.h"
#include "url_scheme_registration.h"

#include <windows.h>

using namespace mosswick::win32;

namespace {
// Reads the resources of the running program itself: the icon and manifest through the loaded
// module, the version block from the executable file on disk. The version texts must agree with
// the numeric version fields, so a version change in the resource script has to be followed in
// both groups of checks here.
std::string versionText(const std::vector<BYTE> &block, const wchar_t *name)
{
    void *value = nullptr;
    UINT length = 0;
    // 0409 is US English and 04b0 is code page 1200, Unicode. A block stored under another
    // language would read as "<missing>".
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0)
        return "<missing>";
    return utf16ToUtf8(static_cast<const wchar_t *>(value)).value_or("<invalid>");
}
} // namespace

TEST_CASE(iconGroup101IsPresent)
{
    CHECK(FindResourceW(nullptr, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14)) != nullptr); // RT_GROUP_ICON
    // Loading a 32 by 32 icon goes further than finding the group, as it needs usable image data
    // too. The icon is loaded without LR_SHARED, so it must be destroyed here.
    HICON icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101), IMAGE_ICON, 32, 32, 0));
    CHECK(icon != nullptr);
    if (icon != nullptr)
        DestroyIcon(icon);
}

TEST_CASE(manifestRunsAsInvokerPerMonitorOnWindows10)
{
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    CHECK(resource != nullptr);
    if (resource == nullptr)
        return;
    const auto *data = static_cast<const char *>(LockResource(LoadResource(nullptr, resource)));
    // Resource data has no terminator, so the length must come from SizeofResource.
    const std::string manifest(data, SizeofResource(nullptr, resource));
    CHECK(manifest.find("level=\"asInvoker\"") != std::string::npos);
    CHECK(manifest.find(">PerMonitorV2<") != std::string::npos);
    // This is the supportedOS identifier for Windows 10.
    CHECK(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}") != std::string::npos);
}

TEST_CASE(versionBlockNamesTheProduct)
{
    const std::wstring path = utf8ToUtf16(runningExecutablePath()).value_or(L"");
    DWORD unused = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &unused);
    CHECK(size > 0);
    std::vector<BYTE> block(size);
    CHECK(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    // VerQueryValueW returns a pointer into the block, so the block must outlive its use.
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    CHECK(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
    if (fixed != nullptr) {
        CHECK_EQUAL(fixed->dwFileVersionMS, DWORD(0x00000000), "file version 0.0");
        CHECK_EQUAL(fixed->dwFileVersionLS, DWORD(0x00010001), "file version 1.1");
        CHECK_EQUAL(fixed->dwProductVersionMS, DWORD(0x00000000), "product version 0.0");
        CHECK_EQUAL(fixed->dwProductVersionLS, DWORD(0x00010001), "product version 1.1");
    }
    CHECK_EQUAL(versionText(block, L"ProductName"), std::string("Mosswick"), "product name");
    CHECK_EQUAL(versionText(block, L"ProductVersion"), std::string("0.0.1+1"), "product version");
    CHECK_EQUAL(versionText(block, L"FileVersion"), std::string("0.0.1+1"), "file version");
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    CHECK_EQUAL(versionText(block, L"FileDescription").rfind("Mosswick", 0), std::size_t(0), "description");
}

int wmain()
{
    return mosswick::win32::test::runAll();
}
