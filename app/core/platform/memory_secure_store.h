#pragma once

#include "secure_store.h"

#include <QHash>
#include <QPair>
#include <QStringList>

#include <optional>

namespace mosswick {

// A store that keeps its entries in memory only: for tests and for runs without a credential
// store. Failures can be injected per key and operation.
class MemorySecureStore : public SecureStore
{
public:
    enum class Operation { Read, Write, Remove };

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    void failOn(Operation operation, const QString &key, const QString &message = QStringLiteral("store failure"),
                bool unavailable = false);
    // Every operation on every key fails (a keyring that is missing, or refuses).
    void failAll(const QString &message, bool unavailable);
    void clearFailures();
    bool contains(const QString &key) const { return m_entries.contains(key); }
    QString value(const QString &key) const { return m_entries.value(key); }
    void set(const QString &key, const QString &value) { m_entries.insert(key, value); }
    void clear() { m_entries.clear(); }
    // Every operation in order, as "read key", "write key", "remove key".
    QStringList journal() const { return m_journal; }

private:
    void check(Operation operation, const QString &key) const;

    QHash<QString, QString> m_entries;
    QHash<QString, QString> m_failures;
    QHash<QString, bool> m_unavailable;
    std::optional<QPair<QString, bool>> m_failAll;
    QStringList m_journal;
};

} // namespace mosswick
