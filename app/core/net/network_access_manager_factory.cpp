#include "network_access_manager_factory.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QThread>

namespace mosswick {

QNetworkAccessManager &NetworkAccessManagerFactory::shared()
{
    // The main thread's manager lives as long as the process: requests may still end while it quits.
    thread_local QNetworkAccessManager *manager = nullptr;
    if (!manager) {
        manager = new QNetworkAccessManager();
        manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        QThread *thread = QThread::currentThread();
        if (!QCoreApplication::instance() || thread != QCoreApplication::instance()->thread()) {
            // A worker's manager goes with its thread.
            QObject::connect(thread, &QThread::finished, manager, [] {
                delete manager;
                manager = nullptr;
            });
        }
    }
    return *manager;
}

std::unique_ptr<QNetworkAccessManager> NetworkAccessManagerFactory::create(std::chrono::milliseconds idleTimeout)
{
    auto manager = std::make_unique<QNetworkAccessManager>();
    manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    if (idleTimeout.count() > 0)
        manager->setTransferTimeout(int(idleTimeout.count()));
    return manager;
}

} // namespace mosswick
