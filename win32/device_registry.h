#pragma once

// The Windows values behind the device identity.

#include <optional>
#include <string>

namespace mosswick::win32 {

struct OsIdentity
{
    std::string computerName;
    std::string productId; // empty when the value is missing
    std::string machineId; // empty when the value is missing
};

// The computer's DNS fully qualified name (empty when the call fails), the product ID and the
// machine ID. Nothing when the SQMClient key is missing or a value cannot be read.
std::optional<OsIdentity> readOsIdentity();

// The DNS fully qualified name of the local computer; empty when the call fails.
std::string computerDnsFullyQualifiedName();

} // namespace mosswick::win32
