#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace mosswick {

// Why a secure store failed, as the user is told: there is none to use (no keyring, no backend),
// or the store itself said no (locked, a prompt cancelled, access denied).
enum class SecureStoreFailure { unavailable, refused };

// Per-user, encrypted key-value store for text values. Operations raise SecureStoreError on a
// failure of the store; reading a key that holds nothing yields none.
class SecureStore
{
public:
    virtual ~SecureStore() = default;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;

    // The process-wide store, made on first use (the system's credential store) unless one was set.
    static SecureStore &instance();
    static void setInstance(std::shared_ptr<SecureStore> store);
    // The kind of a SecureStoreError: SecureStoreUnavailableError is `unavailable`.
    static SecureStoreFailure failureOf(const std::exception &error);
};

} // namespace mosswick
