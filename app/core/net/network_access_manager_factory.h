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
};

} // namespace mosswick
