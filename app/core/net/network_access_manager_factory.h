#pragma once

#include <QNetworkAccessManager>

#include <chrono>
#include <memory>

namespace mosswick {

// Where every HTTP user gets its network manager, so that the settings are decided in one place.
// Every manager starts from the default TLS configuration, which trustExtraCertificateAuthorities
// extends before the first connection.
class NetworkAccessManagerFactory
{
public:
    NetworkAccessManagerFactory() = delete;

    // The calling thread's manager for short requests, made on its first use there (a manager serves
    // only the thread it lives in). A 3xx status is the reply, as the callers' status rules expect.
    static QNetworkAccessManager &shared();

    // A manager of its own, for a transfer whose connections close when it ends. It follows
    // redirects that are no less safe; idleTimeout, when not zero, aborts a transfer that brings
    // no data for that long.
    static std::unique_ptr<QNetworkAccessManager> create(std::chrono::milliseconds idleTimeout = {});

    // The screens' manager (banners): like create(), and its replies are kept in a disk cache of
    // at most diskCacheLimit in `folder`, so that a later start revalidates a banner (If-None-Match,
    // Cache-Control) instead of downloading it again. The folder is made owner-only; when it
    // cannot be used, the manager works without a disk cache. Safe on any thread.
    static QNetworkAccessManager *createCaching(const QString &folder, QObject *parent);
    static constexpr qint64 diskCacheLimit = 50 * 1024 * 1024;
};

} // namespace mosswick
