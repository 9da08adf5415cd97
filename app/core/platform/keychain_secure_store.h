#pragma once

#include "secure_store.h"

namespace mosswick {

// The system's credential store through QtKeychain: Secret Service on Linux, the credential
// manager on Windows. Entries live under one service name.
class KeychainSecureStore : public SecureStore
{
public:
    explicit KeychainSecureStore(QString service = QStringLiteral("Mosswick"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString m_service;
};

} // namespace mosswick
