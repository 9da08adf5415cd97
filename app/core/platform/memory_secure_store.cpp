/*
 * Keeps entries in a hash and lets callers inject failures. Reading, writing and removing share
 * one order: the call is noted in the journal, check() may raise an injected failure, and only
 * then are the entries touched. A failed call therefore shows in the journal but changes no entry.
 */
#include "memory_secure_store.h"

#include "secure_store_unavailable_error.h"

namespace mosswick {

namespace {
QString failureKey(MemorySecureStore::Operation operation, const QString &key)
{
    // Write on "token" gives "1:token", so one key can fail for writing and still be readable.
    return QString::number(static_cast<int>(operation)) + QLatin1Char(':') + key;
}
} // namespace

void MemorySecureStore::check(Operation operation, const QString &key) const
{
    const auto fail = [](const QString &message, bool unavailable) {
        if (unavailable)
            throw SecureStoreUnavailableError(message);
        throw SecureStoreError(message);
    };
    // A failure set for everything wins over one set for a single key.
    if (m_failAll)
        fail(m_failAll->first, m_failAll->second);
    const QString name = failureKey(operation, key);
    const auto it = m_failures.constFind(name);
    if (it != m_failures.constEnd())
        fail(*it, m_unavailable.value(name));
}

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    m_journal << QStringLiteral("read ") + key;
    check(Operation::Read, key);
    const auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> MemorySecureStore::write(QString key, QString value)
{
    m_journal << QStringLiteral("write ") + key;
    check(Operation::Write, key);
    m_entries.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecureStore::remove(QString key)
{
    m_journal << QStringLiteral("remove ") + key;
    check(Operation::Remove, key);
    m_entries.remove(key);
    co_return;
}

void MemorySecureStore::failOn(Operation operation, const QString &key, const QString &message, bool unavailable)
{
    // Both hashes use the same name, so a repeated call replaces message and kind together.
    m_failures.insert(failureKey(operation, key), message);
    m_unavailable.insert(failureKey(operation, key), unavailable);
}

void MemorySecureStore::failAll(const QString &message, bool unavailable)
{
    m_failAll = qMakePair(message, unavailable);
}

void MemorySecureStore::clearFailures()
{
    // Entries and journal stay as they are.
    m_failures.clear();
    m_unavailable.clear();
    m_failAll.reset();
}

} // namespace mosswick
