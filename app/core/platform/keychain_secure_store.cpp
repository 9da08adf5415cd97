/*
 * Turns QtKeychain's signal-based jobs into coroutines that read, write and remove one entry. Each
 * operation makes a job, waits for its finished signal and only then looks at its error, with a
 * missing entry treated as a normal outcome where the operation allows it.
 */
#include "keychain_secure_store.h"

#include "secure_store_unavailable_error.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace mosswick {

namespace {
// Jobs delete themselves by default once finished; we own them instead, so that the awaiting
// coroutine can read the result after the signal.
template<typename JobType>
std::unique_ptr<JobType> makeJob(const QString &service, const QString &key)
{
    auto job = std::make_unique<JobType>(service);
    // The unique_ptr must be the sole owner; a job that also deleted itself would be freed twice.
    job->setAutoDelete(false);
    job->setKey(key);
    return job;
}

[[noreturn]] void throwFailureOf(const QKeychain::Job &job)
{
    // A missing backend gets its own exception type, so callers can tell it from a store that is
    // there but failed.
    if (job.error() == QKeychain::NoBackendAvailable || job.error() == QKeychain::NotImplemented)
        throw SecureStoreUnavailableError(job.errorString());
    throw SecureStoreError(job.errorString());
}

// The job is borrowed: the caller's coroutine has to keep it alive until this task ends.
QCoro::Task<> run(QKeychain::Job *job)
{
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}
} // namespace

KeychainSecureStore::KeychainSecureStore(QString service)
    : m_service(std::move(service))
{
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    co_await run(job.get());
    // Tested before the general error check, so a missing entry gives nullopt and stays distinct
    // from a stored empty text.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throwFailureOf(*job);
    co_return job->textData();
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        throwFailureOf(*job);
}

QCoro::Task<> KeychainSecureStore::remove(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    co_await run(job.get());
    // Removing what is not there leaves the store as wanted.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throwFailureOf(*job);
}

} // namespace mosswick
