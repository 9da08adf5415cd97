/*
 * Keeps the process-wide secure store in one function-local slot, shared by instance() and
 * setInstance(), and sorts store errors into two kinds.
 */
#include "secure_store.h"

#include "keychain_secure_store.h"
#include "secure_store_unavailable_error.h"

namespace mosswick {

namespace {
std::shared_ptr<SecureStore> &secureStoreSlot()
{
    static std::shared_ptr<SecureStore> store;
    return store;
}
} // namespace

SecureStore &SecureStore::instance()
{
    auto &store = secureStoreSlot();
    // An empty slot is filled here, so after setInstance(nullptr) the next call makes a new
    // keychain store.
    if (!store)
        store = std::make_shared<KeychainSecureStore>();
    return *store;
}

SecureStoreFailure SecureStore::failureOf(const std::exception &error)
{
    // Any other exception counts as refused, even one that is not a secure store error.
    return dynamic_cast<const SecureStoreUnavailableError *>(&error) ? SecureStoreFailure::unavailable
                                                                       : SecureStoreFailure::refused;
}

void SecureStore::setInstance(std::shared_ptr<SecureStore> store)
{
    secureStoreSlot() = std::move(store);
}

} // namespace mosswick
