/*
 * Makes and keeps one screen's install controllers and compares the catalogue with the installed
 * record. apply() stores the catalogue's entries and titles and passes new values to the
 * controllers that exist, while readRecord() loads the record asynchronously and emits
 * installedChanged when its content differs. Controllers that settle in a new state trigger
 * another read, so the update counts and the unlisted items follow what was installed or removed.
 * updateAll() joins both sides: it picks the entries whose recorded version differs, has their
 * controllers check again and hands their jobs to one UpdateAllJob per kind.
 */
#include "install_controller_registry.h"

#include "install_remove_controller.h"

#include "config/app_config.h"
#include "core/record/installed_record.h"
#include "core/jobs/installed_folder.h"
#include "core/utils/console.h"

#include <QPointer>
#include <QQmlEngine>

#include <algorithm>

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
    // Deleting a controller also takes it off QObject's child list, so the base destructor does
    // not delete it a second time. The loop runs over the local copy, and find() already returns
    // null for anything that runs during these deletions.
    for (InstallRemoveController *controller : controllers)
        delete controller;
}

InstallRemoveController *InstallControllerRegistry::find(ItemKind::Value kind, qint64 id) const
{
    return m_controllers.value(Key(kind, id), nullptr);
}

// Returns the same controller for the same kind and id. The order of the set-up matters: values
// first, then the m_configure hook, which may replace them, then the table entry and the signals,
// and the checks last.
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
    // A controller made while a stored catalogue is shown has missed setAwaitingCatalogue(), so it
    // takes the remembered flag here.
    controller->setAwaitingCatalogue(m_awaitingCatalogue);
    // The lookup is stored in the controller, so it holds a QPointer and gives an empty title once
    // the registry is gone.
    QPointer<InstallControllerRegistry> self(this);
    controller->setTitleLookup([self](ItemKind::Value otherKind, qint64 otherId) {
        return self ? self->titleOf(otherKind, otherId) : QString();
    });
    if (m_configure)
        m_configure(*controller);
    // Inserted before countChanged, so a handler of that signal already finds the controller and
    // reads the new count.
    m_controllers.insert(Key(kind, id), controller);
    watch(controller);
    // Its checks start on the next turn of the event loop: their answers come later anyway, and
    // the card that asked is being made now, in a frame that has enough to do.
    QMetaObject::invokeMethod(controller, &InstallRemoveController::start, Qt::QueuedConnection);
    Q_EMIT countChanged();
    return controller;
}

// Replaces what is known of one kind and leaves the other kinds alone. Controllers of items that
// the new catalogue no longer lists stay in the table with their last values, so work they are
// doing goes on.
void InstallControllerRegistry::apply(ItemKind::Value kind, const CatalogueEntries &entries)
{
    m_entries.insert(kind, entries);
    // The read is queued, so it runs after the titles and controllers below have been brought up
    // to date.
    readRecord();
    // erase() returns the next valid iterator, so the loop must not advance as well after removing
    // a title.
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
    // Link, hash and size are set ahead of the version comparison, so they are refreshed even when
    // the version is the same and no check is repeated.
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

// Installed and NotInstalled are the states in which work on the item has ended. Passing through
// the states between them causes no read.
void InstallControllerRegistry::watch(InstallRemoveController *controller)
{
    // Whatever a control did to the item, the record may say something new.
    connect(controller, &InstallRemoveController::stateChanged, this, [this](InstallRemoveController::State state) {
        if (state == InstallRemoveController::Installed || state == InstallRemoveController::NotInstalled)
            readRecord();
    });
    connect(controller, &InstallRemoveController::installedVersionChanged, this, &InstallControllerRegistry::readRecord);
}

void InstallControllerRegistry::setRecordFile(const QString &file)
{
    // The path is looked up when the queued read runs, so two calls in one turn of the event loop
    // read just the second file.
    m_recordFile = file;
    readRecord();
}

QString InstallControllerRegistry::recordFile() const
{
    return m_recordFile.isEmpty() ? AppConfig::installedInfoFile() : m_recordFile;
}

void InstallControllerRegistry::readRecord()
{
    // Many changes in one turn of the event loop (a new catalogue, several cards) read it once.
    if (m_readPending)
        return;
    m_readPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the read begins, so a change that arrives while the file is being
            // read queues a further read instead of being lost.
            m_readPending = false;
            // Numbers the reads so that a slow one cannot overwrite a newer one: if read 4 starts
            // while read 3 is waiting, read 3 finds m_reads at 4 and drops its items.
            const quint64 read = ++m_reads;
            QPointer<InstallControllerRegistry> self(this);
            // A coroutine lambda without captures: its arguments are copied into the coroutine's
            // frame and outlast the lambda object, which is gone by the time the read resumes.
            [](QPointer<InstallControllerRegistry> self, QString file, quint64 read) -> QCoro::Task<> {
                QList<InstalledRecord::Item> items;
                try {
                    items = co_await InstalledRecord::items(file);
                } catch (const std::exception &error) {
                    // On a failed read the previous record stays in place and no signal is sent.
                    consoleLine(QStringLiteral("Error reading the installed items: ") + QString::fromUtf8(error.what()));
                    co_return;
                }
                // A later read answers for a later state.
                if (!self || self->m_reads != read)
                    co_return;
                QHash<Key, Recorded> recorded;
                QList<Key> order;
                for (InstalledRecord::Item &item : items) {
                    const ItemKind::Value kind = ItemKind::fromRecordName(item.type);
                    if (kind == ItemKind::None)
                        continue;
                    const Key key(kind, item.id);
                    // An item recorded twice keeps its first place in the order and its last
                    // values: A 1.0, B, A 2.0 gives the order A, B with A at 2.0.
                    if (!recorded.contains(key))
                        order.append(key);
                    recorded.insert(key, Recorded{std::move(item.version), std::move(item.files)});
                }
                // Equal orders mean equal sets of keys, so the lookups in m_recorded below find an
                // entry for each key. A mere change of order counts as a change too, because
                // unlisted() follows it.
                const bool same = order == self->m_recordOrder && [&] {
                    for (const Key &key : std::as_const(order)) {
                        const Recorded &now = recorded[key];
                        const Recorded &before = self->m_recorded[key];
                        if (now.version != before.version || now.files != before.files)
                            return false;
                    }
                    return true;
                }();
                if (same)
                    co_return;
                self->m_recorded = std::move(recorded);
                self->m_recordOrder = std::move(order);
                // Revision and data are both in place before the signal, so a handler can query
                // the registry at once.
                ++self->m_recordRevision;
                Q_EMIT self->installedChanged();
            }(self, recordFile(), read);
        },
        Qt::QueuedConnection);
}

// Tests for difference, not for a higher number: an item recorded as 2.0 counts when the catalogue
// offers 1.9. Items the record does not hold are not counted.
int InstallControllerRegistry::updateCount(ItemKind::Value kind) const
{
    int count = 0;
    for (const CatalogueEntry &entry : m_entries.value(kind)) {
        const auto recorded = m_recorded.constFind(Key(kind, entry.id));
        // As the card's own check: a recorded item without a version counts as differing.
        if (recorded != m_recorded.constEnd() && recorded->version != entry.version)
            ++count;
    }
    return count;
}

// Walks the record instead of the catalogue, which keeps record order. An item 42 whose files name
// no folder is titled "Item 42", and a missing version becomes an empty string.
CatalogueEntries InstallControllerRegistry::unlisted(ItemKind::Value kind) const
{
    QSet<qint64> listed;
    for (const CatalogueEntry &entry : m_entries.value(kind))
        listed.insert(entry.id);
    CatalogueEntries entries;
    for (const Key &key : m_recordOrder) {
        if (key.first != kind || listed.contains(key.second))
            continue;
        const Recorded &recorded = m_recorded[key];
        QString title = folderTitle(kind, recorded.files);
        if (title.isEmpty())
            title = QStringLiteral("Item %1").arg(key.second);
        CatalogueEntry entry;
        entry.id = key.second;
        entry.title = title;
        entry.version = recorded.version.value_or(QString());
        entries.append(entry);
    }
    return entries;
}

// The catalogue's title wins; the folder name is the fallback, and an unknown item gives an empty
// string.
QString InstallControllerRegistry::titleOf(ItemKind::Value kind, qint64 id) const
{
    const auto listed = m_titles.constFind(Key(kind, id));
    if (listed != m_titles.constEnd())
        return *listed;
    const auto recorded = m_recorded.constFind(Key(kind, id));
    return recorded == m_recorded.constEnd() ? QString() : folderTitle(kind, recorded->files);
}

QString InstallControllerRegistry::folderTitle(ItemKind::Value kind, const QStringList &files)
{
    // The record keeps no title: the folder the item was installed in names it.
    const QString folder = installedFolderOf(kind, files, AppConfig::packsDataPath(), AppConfig::pluginInstallPath());
    // Takes whichever separator comes last, so mixed paths work: for "C:/Packs/Tools" the cut is 8
    // and the title "Tools". Without a separator both searches give -1 and the whole text is kept.
    const qsizetype cut = std::max(folder.lastIndexOf(QLatin1Char('/')), folder.lastIndexOf(QLatin1Char('\\')));
    return folder.mid(cut + 1);
}

// Null until the first updateAll() of the kind has made the job.
UpdateAllJob *InstallControllerRegistry::updateAllJob(ItemKind::Value kind) const
{
    return m_updateAll.value(kind, nullptr);
}

bool InstallControllerRegistry::isUpdatingAll(ItemKind::Value kind) const
{
    const UpdateAllJob *job = updateAllJob(kind);
    return job && job->isRunning();
}

QCoro::Task<> InstallControllerRegistry::updateAll(ItemKind::Value kind)
{
    if (m_awaitingCatalogue || isUpdatingAll(kind))
        co_return;
    // The registry may be destroyed while this coroutine waits for the checks below, so self is
    // tested before its members are used again.
    QPointer<InstallControllerRegistry> self(this);
    // A reference into the table, so that the new job is stored there. It is used before the first
    // co_await and not after, since the table may change in between.
    UpdateAllJob *&run = m_updateAll[kind];
    // The job is kept for later runs, so its signals are connected once.
    if (!run) {
        run = new UpdateAllJob(this);
        connect(run, &UpdateAllJob::runningChanged, this, &InstallControllerRegistry::updatingAllChanged);
        connect(run, &UpdateAllJob::finished, this, &InstallControllerRegistry::readRecord);
    }
    QList<QPointer<InstallRemoveController>> chosen;
    for (const CatalogueEntry &entry : m_entries.value(kind)) {
        const auto recorded = m_recorded.constFind(Key(kind, entry.id));
        if (recorded == m_recorded.constEnd() || recorded->version == entry.version)
            continue;
        // Makes controllers also for items whose card has not been shown, so the run covers the
        // whole catalogue and not just what was scrolled into view.
        chosen.append(controllerFor(kind, entry.id, entry.version, entry.linkDownload, entry.sha256));
    }
    // Each control learns afresh where its item stands, as a press on its own update would find it.
    for (const QPointer<InstallRemoveController> &controller : std::as_const(chosen)) {
        if (!controller)
            continue;
        // The checks are awaited one after another, and the QPointer is tested again after the
        // first because its controller may have gone meanwhile.
        co_await controller->installedCheck();
        if (controller)
            co_await controller->versionCheck();
    }
    if (!self)
        co_return;
    QList<InstallJob *> jobs;
    for (const QPointer<InstallRemoveController> &controller : std::as_const(chosen)) {
        if (controller)
            jobs.append(controller->job());
    }
    // Looked up again through self, as neither this nor run can be relied on after the waits.
    if (UpdateAllJob *job = self->updateAllJob(kind))
        job->start(jobs);
}

} // namespace mosswick
