/*
 * Converts text between UTF-8, UTF-16 and the system code page. Each conversion calls the Windows
 * function twice, first to measure and then to fill a string of that size. utf16ToUtf8 and
 * utf8ToUtf16 are strict and give nothing for malformed text, whereas the two functions for
 * foreign bytes return a plain string that is empty on failure.
 */
#include "text_conversion.h"

#include <windows.h>

#include <climits>

namespace mosswick::win32 {

std::optional<std::string> utf16ToUtf8(std::wstring_view text)
{
    // The Windows call treats a length of 0 as an error, so empty text is answered before it.
    if (text.empty())
        return std::string();
    if (text.size() > INT_MAX)
        return std::nullopt;
    const int length = static_cast<int>(text.size());
    // WC_ERR_INVALID_CHARS makes an unpaired surrogate fail instead of becoming a replacement
    // character.
    const int needed =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return std::nullopt;
    std::string converted(static_cast<std::size_t>(needed), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, converted.data(), needed, nullptr,
                            nullptr) != needed)
        return std::nullopt;
    return converted;
}

std::optional<std::wstring> utf8ToUtf16(std::string_view text)
{
    if (text.empty())
        return std::wstring();
    if (text.size() > INT_MAX)
        return std::nullopt;
    const int length = static_cast<int>(text.size());
    const int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (needed <= 0)
        return std::nullopt;
    std::wstring converted(static_cast<std::size_t>(needed), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, converted.data(), needed) != needed)
        return std::nullopt;
    return converted;
}

// Goes through UTF-16, as Windows has no direct conversion between two code pages.
std::string systemCodePageToUtf8(std::string_view bytes)
{
    if (bytes.empty() || bytes.size() > INT_MAX)
        return {};
    const int length = static_cast<int>(bytes.size());
    const int needed = MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
    if (needed <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, wide.data(), needed);
    return utf16ToUtf8(wide).value_or(std::string());
}

std::string programOutputToUtf8(std::string_view bytes)
{
    // The bytes FF FE mark little-endian UTF-16; output without them is read in the system code
    // page.
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xFE)
        return systemCodePageToUtf8(bytes);
    std::wstring wide;
    wide.reserve(bytes.size() / 2);
    // Starts behind the mark and joins low and high byte: FF FE 41 00 gives 0x0041, "A". An odd
    // last byte is dropped.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        wide += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    // Broken UTF-16 is decoded with replacement characters rather than lost as a whole.
    const int length = static_cast<int>(wide.size());
    // Output that holds nothing but the mark has length 0, so needed is 0 and the result is empty.
    const int needed = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return {};
    std::string converted(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, converted.data(), needed, nullptr, nullptr);
    return converted;
}

} // namespace mosswick::win32
