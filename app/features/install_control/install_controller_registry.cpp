#include "install_controller_registry.h"

#include "install_remove_controller.h"

#include <QPointer>
#include <QQmlEngine>

namespace mosswick {

InstallControllerRegistry::InstallControllerRegistry(QObject *parent)
    : QObject(parent)
{
}

InstallControllerRegistry::~InstallControllerRegistry()
{
    // Before the children go, so that no controller is found half-destroyed; each one's own
    // disposal cancels its running download.
    const QHash<Key, InstallRemoveController *> controllers = std::exchange(m_controllers, {});
    for (InstallRemoveController *controller : controllers)
        delete controller;
}

InstallRemoveController *InstallControllerRegistry::find(ItemKind::Value kind, qint64 id) const
{
    return m_controllers.value(Key(kind, id), nullptr);
}

InstallRemoveController *InstallControllerRegistry::controllerFor(ItemKind::Value kind, qint64 id, const QString &version,
                                                                  const QString &linkDownload, const QString &sha256,
                                                                  qint64 size)
{
    if (InstallRemoveController *existing = find(kind, id)) {
        takeValues(*existing, version, linkDownload, sha256, size);
        return existing;
    }
    auto *controller = new InstallRemoveController(this);
    // Handed to QML by a call: without this the engine would collect it with the card.
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    controller->setKind(kind);
    controller->setItemId(id);
    controller->setVersion(version);
    controller->setLinkDownload(linkDownload);
    controller->setSha256(sha256);
    controller->setSize(size);
    controller->setAwaitingCatalogue(m_awaitingCatalogue);
    QPointer<InstallControllerRegistry> self(this);
    controller->setTitleLookup([self](ItemKind::Value otherKind, qint64 otherId) {
        return self ? self->titleOf(otherKind, otherId) : QString();
    });
    if (m_configure)
        m_configure(*controller);
    m_controllers.insert(Key(kind, id), controller);
    // Its checks start on the next turn of the event loop: their answers come later anyway, and
    // the card that asked is being made now, in a frame that has enough to do.
    QMetaObject::invokeMethod(controller, &InstallRemoveController::start, Qt::QueuedConnection);
    Q_EMIT countChanged();
    return controller;
}

void InstallControllerRegistry::apply(ItemKind::Value kind, const CatalogueEntries &entries)
{
    for (auto title = m_titles.begin(); title != m_titles.end();)
        title = title.key().first == kind ? m_titles.erase(title) : std::next(title);
    for (const CatalogueEntry &entry : entries)
        m_titles.insert(Key(kind, entry.id), entry.title);
    if (m_controllers.isEmpty())
        return;
    for (const CatalogueEntry &entry : entries) {
        if (InstallRemoveController *controller = find(kind, entry.id))
            takeValues(*controller, entry.version, entry.linkDownload, entry.sha256, entry.size);
    }
}

void InstallControllerRegistry::setAwaitingCatalogue(bool value)
{
    m_awaitingCatalogue = value;
    for (InstallRemoveController *controller : std::as_const(m_controllers))
        controller->setAwaitingCatalogue(value);
}

void InstallControllerRegistry::takeValues(InstallRemoveController &controller, const QString &version,
                                           const QString &linkDownload, const QString &sha256, qint64 size)
{
    controller.setLinkDownload(linkDownload);
    controller.setSha256(sha256);
    controller.setSize(size);
    if (controller.version() == version)
        return;
    controller.setVersion(version);
    // The card of a new catalogue would have been made anew, with both checks.
    controller.checkIfInstalled();
    controller.checkNewVersion();
}

} // namespace mosswick
