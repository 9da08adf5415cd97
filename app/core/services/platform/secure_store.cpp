/*
 * Holds the one process-wide store in a function-local static, filled with the keychain-backed
 * store on first request unless setInstance put another there before.
 */
#include "secure_store.h"

#include "keychain_secure_store.h"

namespace mosswick {

namespace {
std::shared_ptr<SecureStore> &slot()
{
    static std::shared_ptr<SecureStore> store;
    return store;
}
} // namespace

SecureStore &SecureStore::instance()
{
    auto &store = slot();
    if (!store)
        store = std::make_shared<KeychainSecureStore>();
    return *store;
}

void SecureStore::setInstance(std::shared_ptr<SecureStore> store)
{
    slot() = std::move(store);
}

} // namespace mosswick
