#pragma once

#include "core/jobs/install_job.h"
#include "features/install_control/item_kind_foreign.h"
#include "shared/notification_center.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>

namespace mosswick {

// The QML side of one catalogue item's InstallJob, behind the control at the foot of its card: the
// job's values as properties, its steps as slots, its banners sent to the screen's notification
// centre and its downloads counted in ActiveDownloads. The card may hand it new item values at any
// time; each step reads them afresh.
class InstallRemoveController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(qint64 itemId READ itemId WRITE setItemId NOTIFY itemChanged)
    Q_PROPERTY(QString version READ version WRITE setVersion NOTIFY itemChanged)
    Q_PROPERTY(QString linkDownload READ linkDownload WRITE setLinkDownload NOTIFY itemChanged)
    Q_PROPERTY(mosswick::ItemKind::Value kind READ kind WRITE setKind NOTIFY itemChanged)
    // The archive's SHA-256 from the catalogue; empty when the catalogue states none.
    Q_PROPERTY(QString sha256 READ sha256 WRITE setSha256 NOTIFY itemChanged)
    // The archive's size in bytes from the catalogue; 0 when it states none.
    Q_PROPERTY(qint64 size READ size WRITE setSize NOTIFY itemChanged)
    // The size as people read it ("120.0 MB"), or "Unknown".
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY itemChanged)
    // The folder that holds the installed item, from its recorded files; empty while it is not
    // installed or its files name no folder of its own.
    Q_PROPERTY(QString installedFolder READ installedFolder NOTIFY installedFolderChanged)
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    // The running download's share done, from 0 to 1.
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    // Just after a cancel (for the cancel window): late progress of the stopped download is dropped.
    Q_PROPERTY(bool isCancelled READ isCancelled NOTIFY isCancelledChanged)
    Q_PROPERTY(bool hasUpdate READ hasUpdate NOTIFY hasUpdateChanged)
    // The version the record holds for the installed item; empty when none is recorded.
    Q_PROPERTY(QString installedVersion READ installedVersion NOTIFY installedVersionChanged)
    // Why the last install or update failed, kept for the card until the next attempt starts;
    // empty after a success or a cancel.
    Q_PROPERTY(QString failureText READ failureText NOTIFY failureTextChanged)
    Q_PROPERTY(bool hasCancelToken READ hasCancelToken NOTIFY cancelTokenChanged)
    // The item's values come from the catalogue stored at the last start, which keeps no download
    // links: the control shows where the item stands but starts nothing until the server's
    // catalogue has given it its values.
    Q_PROPERTY(bool awaitingCatalogue READ awaitingCatalogue WRITE setAwaitingCatalogue NOTIFY awaitingCatalogueChanged)
    // The last pack uninstall can still be taken back (its banner offers "Undo").
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY canUndoChanged)
    // The item's catalogue title, for what the control asks; empty when unknown.
    Q_PROPERTY(QString title READ title NOTIFY itemChanged)
    // Where banners go: the centre of the screen the control is on (the process-wide one by default).
    Q_PROPERTY(mosswick::NotificationCenter *notifications READ notifications WRITE setNotifications NOTIFY notificationsChanged)

public:
    // The job's states (InstallJob::State says what each means), by the names QML reads here.
    enum State {
        NotInstalled = InstallJob::NotInstalled,
        Installing = InstallJob::Installing,
        Updating = InstallJob::Updating,
        Installed = InstallJob::Installed,
        Uninstalling = InstallJob::Uninstalling
    };
    Q_ENUM(State)

    explicit InstallRemoveController(QObject *parent = nullptr);
    // Disposal stops a running download at its next chunk; its outcome is then dropped.
    ~InstallRemoveController() override;

    qint64 itemId() const { return m_job->itemId(); }
    QString version() const { return m_job->version(); }
    QString linkDownload() const { return m_job->linkDownload(); }
    ItemKind::Value kind() const { return m_job->kind(); }
    QString sha256() const { return m_job->sha256(); }
    void setItemId(qint64 id) { m_job->setItemId(id); }
    void setVersion(const QString &version) { m_job->setVersion(version); }
    void setLinkDownload(const QString &link) { m_job->setLinkDownload(link); }
    void setKind(ItemKind::Value kind) { m_job->setKind(kind); }
    void setSha256(const QString &digest) { m_job->setSha256(digest); }
    qint64 size() const { return m_job->size(); }
    void setSize(qint64 bytes) { m_job->setSize(bytes); }
    QString sizeText() const;
    QString installedFolder() const { return m_installedFolder; }

    State state() const { return static_cast<State>(m_job->state()); }
    double progress() const { return m_job->progress(); }
    bool isCancelled() const { return m_job->isCancelled(); }
    bool hasUpdate() const { return m_job->hasUpdate(); }
    QString installedVersion() const { return m_job->installedVersion(); }
    QString failureText() const { return m_job->failureText(); }
    // What the card says about a plugin whose last install was killed in the middle.
    static QString interruptedInstallText() { return InstallJob::interruptedInstallText(); }
    bool hasCancelToken() const { return m_job->cancelToken() != nullptr; }
    bool awaitingCatalogue() const { return m_job->awaitingCatalogue(); }
    bool canUndo() const { return m_job->canUndo(); }
    QString title() const { return m_job->title(); }
    void setAwaitingCatalogue(bool value) { m_job->setAwaitingCatalogue(value); }
    std::shared_ptr<CancelToken> cancelToken() const { return m_job->cancelToken(); }
    NotificationCenter *notifications() const;
    void setNotifications(NotificationCenter *centre);

    // The job behind the control.
    InstallJob *job() const { return m_job; }
    // Where the work goes; tests and benchmarks point these at their own folders and services.
    void setDownloadService(std::shared_ptr<IDownloadService> service) { m_job->setDownloadService(std::move(service)); }
    void setRecordFile(const QString &file) { m_job->setRecordFile(m_recordFile = file); }
    void setPacksFolder(const QString &folder) { m_job->setPacksFolder(m_packsFolder = folder); }
    void setPluginFolder(const QString &folder) { m_job->setPluginFolder(m_pluginFolder = folder); }
    void setFreeSpaceQuery(FreeSpaceQuery query) { m_job->setFreeSpaceQuery(std::move(query)); }
    void setBundleFolder(const QString &folder) { m_job->setBundleFolder(folder); }
    // The catalogue title of another item, for a failure that names it; empty when unknown.
    void setTitleLookup(std::function<QString(ItemKind::Value kind, qint64 id)> lookup) { m_job->setTitleLookup(std::move(lookup)); }
    // The card's own pauses; tests shorten them.
    using Durations = InstallJob::Durations;
    const Durations &durations() const { return m_job->durations(); }
    void setDurations(const Durations &durations) { m_job->setDurations(durations); }

    void classBegin() override {}
    // Creation starts both checks, without waiting for either.
    void componentComplete() override { start(); }
    void start();

    // The steps start the job's coroutine and leave it running.
    Q_INVOKABLE void handleDownload() { m_job->download(); }
    Q_INVOKABLE void handleCancel() { m_job->cancel(); }
    Q_INVOKABLE void handleUpdate() { m_job->update(); }
    // fromKeyboard: the press came from the keyboard, so the undo banner's button takes the focus.
    Q_INVOKABLE void handleUninstall(bool fromKeyboard = false);
    Q_INVOKABLE void handleUndo() { m_job->undoUninstall(); }
    Q_INVOKABLE void checkIfInstalled() { m_job->installedCheck(); }
    Q_INVOKABLE void checkNewVersion() { m_job->versionCheck(); }
    // Shows the installed item's folder in the system's file manager; a failure is a banner.
    Q_INVOKABLE void openInstalledFolder();
    // Reads the installed item's folder from the record anew.
    QCoro::Task<> findInstalledFolder();
    // The progress callback given to the installers.
    void updateProgress(double value) { m_job->updateProgress(value); }

    // The awaitable forms, for callers that need to know when a step has ended.
    QCoro::Task<> download() { return m_job->download(); }
    QCoro::Task<> update() { return m_job->update(); }
    QCoro::Task<> uninstall() { return m_job->uninstall(); }
    QCoro::Task<> installedCheck() { return m_job->installedCheck(); }
    QCoro::Task<> versionCheck() { return m_job->versionCheck(); }

Q_SIGNALS:
    void itemChanged();
    void stateChanged(mosswick::InstallRemoveController::State state);
    void progressChanged();
    void isCancelledChanged();
    void hasUpdateChanged();
    void installedVersionChanged();
    void failureTextChanged();
    void cancelTokenChanged();
    void awaitingCatalogueChanged();
    void notificationsChanged();
    void installedFolderChanged();
    void canUndoChanged();
    // The uninstall was taken back: the item shows installed again.
    void uninstallUndone();
    // The card's callbacks.
    void installComplete();
    void uninstallComplete();
    void progressReported(double value);

private Q_SLOTS:
    void bannerActionTriggered(int bannerId);

private:
    void setInstalledFolder(const QString &folder);
    void offerUndo(const QString &text, std::chrono::milliseconds window);
    void withdrawUndo();

    InstallJob *m_job;
    QPointer<NotificationCenter> m_notifications;
    QString m_installedFolder;
    // Copies of the job's folders (empty: the configured ones), for the installed folder.
    QString m_recordFile;
    QString m_packsFolder;
    QString m_pluginFolder;
    // Counts the folder reads, so that an older one ending late cannot win.
    quint64 m_folderReads = 0;
    // The banner that offers "Undo", and the centre that shows it; 0 when there is none.
    QPointer<NotificationCenter> m_undoCentre;
    int m_undoBanner = 0;
    bool m_undoTakesFocus = false;
};

} // namespace mosswick
