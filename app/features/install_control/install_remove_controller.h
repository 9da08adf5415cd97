#pragma once

#include "core/net/cancel_token.h"
#include "core/install/i_download_service.h"
#include "features/install_control/item_kind.h"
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

// The install state of one catalogue item, behind the control at the foot of its card: where the
// item stands (state), whether the catalogue offers another version, and the running install's
// progress. The card may hand it new item values at any time; each step reads them afresh.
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
    // Where banners go: the centre of the screen the control is on (the process-wide one by default).
    Q_PROPERTY(mosswick::NotificationCenter *notifications READ notifications WRITE setNotifications NOTIFY notificationsChanged)

public:
    enum State {
        // The record does not hold the item (or has not been read yet).
        NotInstalled,
        // A download and install of an item that is not installed is running.
        Installing,
        // A download and install over the installed item is running.
        Updating,
        Installed,
        // An uninstall is running (a consent prompt may be up): the control ignores presses.
        Uninstalling
    };
    Q_ENUM(State)

    explicit InstallRemoveController(QObject *parent = nullptr);
    // Disposal stops a running download at its next chunk; its outcome is then dropped.
    ~InstallRemoveController() override;

    qint64 itemId() const { return m_itemId; }
    QString version() const { return m_version; }
    QString linkDownload() const { return m_linkDownload; }
    ItemKind::Value kind() const { return m_kind; }
    QString sha256() const { return m_sha256; }
    void setItemId(qint64 id);
    void setVersion(const QString &version);
    void setLinkDownload(const QString &link);
    void setKind(ItemKind::Value kind);
    void setSha256(const QString &digest);

    State state() const { return m_state; }
    double progress() const { return m_progress; }
    bool isCancelled() const { return m_isCancelled; }
    bool hasUpdate() const { return m_hasUpdate; }
    QString installedVersion() const { return m_installedVersion; }
    QString failureText() const { return m_failureText; }
    // What the card says about a plugin whose last install was killed in the middle.
    static QString interruptedInstallText();
    bool hasCancelToken() const { return m_cancelToken != nullptr; }
    bool awaitingCatalogue() const { return m_awaitingCatalogue; }
    void setAwaitingCatalogue(bool value);
    std::shared_ptr<CancelToken> cancelToken() const { return m_cancelToken; }
    NotificationCenter *notifications() const;
    void setNotifications(NotificationCenter *centre);

    // Where the work goes; tests and benchmarks point these at their own folders and services.
    void setDownloadService(std::shared_ptr<IDownloadService> service) { m_downloads = std::move(service); }
    void setRecordFile(const QString &file) { m_recordFile = file; }
    void setPacksFolder(const QString &folder) { m_packsFolder = folder; }
    void setPluginFolder(const QString &folder) { m_pluginFolder = folder; }
    void setBundleFolder(const QString &folder) { m_bundleFolder = folder; }
    // The catalogue title of another item, for a failure that names it; empty when unknown.
    void setTitleLookup(std::function<QString(ItemKind::Value kind, qint64 id)> lookup) { m_titleOf = std::move(lookup); }
    // The card's own pauses; tests shorten them.
    struct Durations
    {
        // Between the switch to the installed face and installComplete.
        std::chrono::milliseconds completion{300};
        // After a cancel, how long a late result of the cancelled attempt is still dropped.
        std::chrono::milliseconds cancelWindow{500};
    };
    const Durations &durations() const { return m_durations; }
    void setDurations(const Durations &durations) { m_durations = durations; }

    void classBegin() override {}
    // Creation starts both checks, without waiting for either.
    void componentComplete() override { start(); }
    void start();

    Q_INVOKABLE void handleDownload();
    Q_INVOKABLE void handleCancel();
    Q_INVOKABLE void handleUpdate();
    Q_INVOKABLE void handleUninstall();
    Q_INVOKABLE void checkIfInstalled();
    Q_INVOKABLE void checkNewVersion();
    // The progress callback given to the installers.
    void updateProgress(double value);

    // The awaitable forms, for callers that need to know when a step has ended.
    QCoro::Task<> download();
    QCoro::Task<> update();
    QCoro::Task<> uninstall();
    QCoro::Task<> installedCheck();
    QCoro::Task<> versionCheck();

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
    // The card's callbacks.
    void installComplete();
    void uninstallComplete();
    void progressReported(double value);

private:
    // What the record says and what is running; the state is made from these.
    void setInstalled(bool value);
    void setDownloading(bool value);
    void setUninstalling(bool value);
    void updateState();
    void setProgress(double value);
    void setCancelled(bool value);
    void setHasUpdate(bool value);
    void setInstalledVersion(const QString &version);
    void setFailureText(const QString &text);
    QCoro::Task<> clearCancelledLater();
    QCoro::Task<QStringList> runInstaller(ItemKind::Value kind, QString link, QString sha256, std::shared_ptr<CancelToken> token,
                                          QString version);
    QString recordFile() const;
    // Where packs are installed, and the only folder a pack uninstall deletes in.
    QString packsFolder() const;

    qint64 m_itemId = 0;
    QString m_version;
    QString m_linkDownload;
    ItemKind::Value m_kind = ItemKind::None;
    QString m_sha256;

    bool m_installed = false;
    bool m_awaitingCatalogue = false;
    bool m_downloading = false;
    bool m_uninstalling = false;
    State m_state = NotInstalled;
    double m_progress = 0.0;
    bool m_isCancelled = false;
    bool m_hasUpdate = false;
    QString m_installedVersion;
    QString m_failureText;
    std::shared_ptr<CancelToken> m_cancelToken;
    // Counts attempts, so that one still ending after a cancel cannot change a newer one's face.
    quint64 m_attempt = 0;
    QPointer<NotificationCenter> m_notifications;

    std::shared_ptr<IDownloadService> m_downloads;
    QString m_recordFile;
    QString m_packsFolder;
    QString m_pluginFolder;
    QString m_bundleFolder;
    std::function<QString(ItemKind::Value kind, qint64 id)> m_titleOf;
    Durations m_durations;
};

} // namespace mosswick
