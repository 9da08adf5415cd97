/*
 * Collects the computer's name and two registry strings into one identity. A failed name lookup
 * leaves that field empty, while a registry read that ends in anything but Found or ValueMissing
 * discards the whole result.
 */
#include "device_registry.h"

#include "registry_values.h"
#include "text_conversion.h"

#include <windows.h>

#include <vector>

namespace mosswick::win32 {

std::string computerDnsFullyQualifiedName()
{
    DWORD size = 0;
    // Called without a buffer only to learn the length, terminator included. The second call sets
    // size to the length without it, which the view below relies on.
    GetComputerNameExW(ComputerNameDnsFullyQualified, nullptr, &size);
    if (size == 0)
        return {};
    std::vector<wchar_t> buffer(size + 1, L'\0');
    if (!GetComputerNameExW(ComputerNameDnsFullyQualified, buffer.data(), &size))
        return {};
    return utf16ToUtf8(std::wstring_view(buffer.data(), size)).value_or(std::string());
}

std::optional<OsIdentity> readOsIdentity()
{
    OsIdentity identity;
    identity.computerName = computerDnsFullyQualifiedName();

    const RegistryText product =
        readRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "ProductID");
    if (product.status == RegistryRead::Found)
        identity.productId = product.value;
    else if (product.status != RegistryRead::ValueMissing)
        return std::nullopt;

    const RegistryText machine = readRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\SQMClient", "MachineId");
    if (machine.status == RegistryRead::Found)
        identity.machineId = machine.value;
    else if (machine.status != RegistryRead::ValueMissing)
        return std::nullopt;
    return identity;
}

} // namespace mosswick::win32
