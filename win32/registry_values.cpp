/*
 * Reads and writes single registry values through the wide-character API, converting names and
 * texts between UTF-8 and UTF-16. Each function converts its inputs first and gives up before
 * touching the registry when one is not valid UTF-8. The string reader and the writer keep their
 * open key in a KeyHandle, so each return path closes it; the DWORD reader needs none, since
 * RegGetValueW opens and closes the key itself.
 */
#include "registry_values.h"

#include "text_conversion.h"

#include <vector>

namespace mosswick::win32 {

namespace {
class KeyHandle
{
public:
    ~KeyHandle()
    {
        if (key != nullptr)
            RegCloseKey(key);
    }
    HKEY key = nullptr;
};
} // namespace

RegistryText readRegistryString(HKEY root, const std::string &subKey, const std::string &valueName)
{
    const auto wideKey = utf8ToUtf16(subKey);
    const auto wideName = utf8ToUtf16(valueName);
    if (!wideKey || !wideName)
        return {};
    KeyHandle handle;
    const LSTATUS opened = RegOpenKeyExW(root, wideKey->c_str(), 0, KEY_QUERY_VALUE, &handle.key);
    if (opened == ERROR_FILE_NOT_FOUND)
        return {RegistryRead::KeyMissing, {}};
    if (opened != ERROR_SUCCESS)
        return {};

    // The first query passes no buffer and asks only for type and size, so a value of another type
    // is turned away before its data is read.
    DWORD type = 0;
    DWORD size = 0;
    LSTATUS queried = RegQueryValueExW(handle.key, wideName->c_str(), nullptr, &type, nullptr, &size);
    if (queried == ERROR_FILE_NOT_FOUND)
        return {RegistryRead::ValueMissing, {}};
    if (queried != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    // The stored text need not end with a terminator; room for one more is kept.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    // The spare element is not offered to the call: 10 stored bytes give 6 elements and a limit of
    // 10 bytes.
    DWORD bytes = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
    queried = RegQueryValueExW(handle.key, wideName->c_str(), nullptr, &type,
                               reinterpret_cast<BYTE *>(buffer.data()), &bytes);
    if (queried != ERROR_SUCCESS)
        return {};
    // The length comes from the bytes returned: "ab" stored with its terminator is 6 bytes, so 3
    // characters, which the loop cuts to 2.
    std::wstring text(buffer.data(), bytes / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    const auto converted = utf16ToUtf8(text);
    if (!converted)
        return {};
    return {RegistryRead::Found, *converted};
}

std::optional<std::uint32_t> readRegistryDword(HKEY root, const std::string &subKey, const std::string &valueName)
{
    const auto wideKey = utf8ToUtf16(subKey);
    const auto wideName = utf8ToUtf16(valueName);
    if (!wideKey || !wideName)
        return std::nullopt;
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(root, wideKey->c_str(), wideName->c_str(), RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

bool writeRegistryString(HKEY root, const std::string &subKey, const std::string &valueName, const std::string &data)
{
    const auto wideKey = utf8ToUtf16(subKey);
    const auto wideName = utf8ToUtf16(valueName);
    const auto wideData = utf8ToUtf16(data);
    if (!wideKey || !wideName || !wideData)
        return false;
    KeyHandle handle;
    if (RegCreateKeyExW(root, wideKey->c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                        &handle.key, nullptr) != ERROR_SUCCESS)
        return false;
    // RegSetValueExW wants bytes with the terminator counted: "ab" gives (2 + 1) * 2 = 6.
    const DWORD bytes = static_cast<DWORD>((wideData->size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(handle.key, wideName->c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(wideData->c_str()),
                          bytes) == ERROR_SUCCESS;
}

} // namespace mosswick::win32
