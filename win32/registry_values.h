#pragma once

// Reading and writing single registry values; texts in UTF-8.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace mosswick::win32 {

enum class RegistryRead {
    Found,
    ValueMissing,
    KeyMissing,
    Failed, // wrong type, access denied, undecodable text
};

struct RegistryText
{
    RegistryRead status = RegistryRead::Failed;
    std::string value;
};

// A REG_SZ (or REG_EXPAND_SZ, unexpanded) value; valueName empty for the key's default value.
RegistryText readRegistryString(HKEY root, const std::string &subKey, const std::string &valueName);

// A REG_DWORD value.
std::optional<std::uint32_t> readRegistryDword(HKEY root, const std::string &subKey, const std::string &valueName);

// Creates the key with its missing parents and writes a REG_SZ value, replacing it.
bool writeRegistryString(HKEY root, const std::string &subKey, const std::string &valueName,
                         const std::string &data);

} // namespace mosswick::win32
