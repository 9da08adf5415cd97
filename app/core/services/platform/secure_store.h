#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace mosswick {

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
};

} // namespace mosswick
