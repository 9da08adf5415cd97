/*
 * Opens http and https addresses through the shell. openInBrowser checks the raw bytes, then
 * converts them to UTF-16, and a failure at either step returns its own error text before
 * ShellExecuteW is reached.
 */
#include "url_opening.h"

#include "text_conversion.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <cstdint>

namespace mosswick::win32 {

namespace {
constexpr std::size_t maxUrlBytes = 8192;

// Folds only A-Z of text, so prefix must already be lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}
} // namespace

bool isWebAddress(std::string_view url)
{
    if (url.size() > maxUrlBytes)
        return false;
    const std::size_t rest = startsWithNoCase(url, "https://") ? 8 : startsWithNoCase(url, "http://") ? 7 : 0;
    if (rest == 0 || url.size() == rest)
        return false;
    for (const char c : url) {
        // With a signed char, UTF-8 bytes from 0x80 up would be negative and fail the test below.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

UrlOpenResult openInBrowser(const std::string &url)
{
    if (!isWebAddress(url))
        return {false, "not a web address"};
    const std::optional<std::wstring> wide = utf8ToUtf16(url);
    if (!wide)
        return {false, "the address is not valid UTF-8"};
    // The shell may hand the address over through COM; it wants an apartment on this thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const auto instance = reinterpret_cast<std::intptr_t>(
        ShellExecuteW(nullptr, L"open", wide->c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // S_FALSE (COM already initialised on this thread) also needs its CoUninitialize; a failed
    // call must not be balanced.
    if (SUCCEEDED(com))
        CoUninitialize();
    // Values above 32 mean success; the others are error codes.
    if (instance > 32)
        return {true, {}};
    return {false, "ShellExecute failed with code " + std::to_string(instance)};
}

} // namespace mosswick::win32
