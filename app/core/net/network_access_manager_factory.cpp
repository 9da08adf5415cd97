/*
 * Builds network managers with three lifetimes: one per thread kept for reuse, one owned by its
 * caller, and one owned by a QObject parent with a disk cache. The shared one leaves redirects to
 * its callers, while the other two follow them as long as they do not go from https to http.
 */
#include "network_access_manager_factory.h"

#include "core/platform/private_folder.h"
#include "core/utils/console.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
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
                // The lambda captures nothing: it names the thread_local of the thread that runs
                // it, which is the finishing worker because the manager used as context lives
                // there.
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
    // Zero or less sets no timeout here.
    if (idleTimeout.count() > 0)
        manager->setTransferTimeout(int(idleTimeout.count()));
    return manager;
}

QNetworkAccessManager *NetworkAccessManagerFactory::createCaching(const QString &folder, QObject *parent)
{
    auto *manager = new QNetworkAccessManager(parent);
    manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    try {
        // Its parent too, the user's cache folder, which holds the stored catalogue as well.
        const QString cacheRoot = QFileInfo(folder).path();
        // For a folder /a/b/c, mkpath makes /a, and PrivateFolder::ensure then handles /a/b and
        // /a/b/c in that order.
        QDir().mkpath(QFileInfo(cacheRoot).path());
        PrivateFolder::ensure(cacheRoot);
        auto *cache = new QNetworkDiskCache(manager);
        cache->setCacheDirectory(PrivateFolder::ensure(folder));
        cache->setMaximumCacheSize(diskCacheLimit);
        // The manager takes ownership of the cache; if a step before this throws, the cache goes
        // with the manager as its child.
        manager->setCache(cache);
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Pictures are not kept between starts: ") + QString::fromUtf8(error.what()));
    }
    return manager;
}

} // namespace mosswick
