#pragma once

#include "core/errors.h"

namespace mosswick {

// A secure store that cannot be used at all: no keyring, no backend to reach one.
class SecureStoreUnavailableError : public SecureStoreError
{
    using SecureStoreError::SecureStoreError;
};

} // namespace mosswick
