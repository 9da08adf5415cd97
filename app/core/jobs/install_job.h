#pragma once

#include "core/install/free_space.h"
#include "core/install/i_download_service.h"
#include "core/net/cancel_token.h"
#include "core/record/item_kind.h"
#include "core/uninstall/pack_holding.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace mosswick {

// The install state of one catalogue item and the work that changes it: where the item stands
// (state), whether the catalogue offers another version, and the running install's progress;
// install, update, cancel and uninstall. The item's values may change at any time; each step
// reads them afresh. Every attempt is counted, so that one still ending after a cancel or a newer
// attempt cannot change what the job shows. Qt Core only: the card's control is its QML side.
class InstallJob : public QObject
{
    Q_OBJECT

public:
    enum State {
        // The record does not hold the item (or has not been read yet).
        NotInstalled,
        // A download and install of an item that is not installed is running.
        Installing,
        // A download and install over the installed item is running.
        Updating,
        Installed,
        // An uninstall is running (a consent prompt may be up): presses are ignored.
        Uninstalling
    };
    Q_ENUM(State)

    // The job's own pauses; tests shorten them.
    struct Durations
    {
        // Between the switch to the installed state and installComplete.
        std::chrono::milliseconds completion{300};
        // After a cancel, how long a late result of the cancelled attempt is still dropped.
        std::chrono::milliseconds cancelWindow{500};
        // How long a pack uninstall can be taken back before its folder is deleted for good.
        std::chrono::milliseconds undoWindow{10000};
    };

    explicit InstallJob(QObject *parent = nullptr);
    // Disposal stops a running download at its next chunk; its outcome is then dropped.
    ~InstallJob() override;

    // The item, as the catalogue gives it. The digest is the archive's SHA-256; empty when the
    // catalogue states none.
    qint64 itemId() const { return m_itemId; }
    QString version() const { return m_version; }
    QString linkDownload() const { return m_linkDownload; }
    ItemKind::Value kind() const { return m_kind; }
    QString sha256() const { return m_sha256; }
    // The archive's size in bytes as the catalogue states it; 0 when unknown (no space check).
    qint64 size() const { return m_size; }
    void setItemId(qint64 id);
    void setVersion(const QString &version);
    void setLinkDownload(const QString &link);
    void setKind(ItemKind::Value kind);
    void setSha256(const QString &digest);
    void setSize(qint64 bytes);
    // The item's values come from the catalogue stored at the last start, which keeps no download
    // links: the job tells where the item stands but starts nothing until they are the server's.
    bool awaitingCatalogue() const { return m_awaitingCatalogue; }
    void setAwaitingCatalogue(bool value);

    State state() const { return m_state; }
    bool isDownloading() const { return m_downloading; }
    // The running download's share done, from 0 to 1.
    double progress() const { return m_progress; }
    // Just after a cancel (for the cancel window): late progress of the stopped download is dropped.
    bool isCancelled() const { return m_isCancelled; }
    bool hasUpdate() const { return m_hasUpdate; }
    // The version the record holds for the installed item; empty when none is recorded.
    QString installedVersion() const { return m_installedVersion; }
    // Why the last install or update failed, kept until the next attempt starts; empty after a
    // success or a cancel.
    QString failureText() const { return m_failureText; }
    // What is said about a plugin whose last install was killed in the middle.
    static QString interruptedInstallText();
    std::shared_ptr<CancelToken> cancelToken() const { return m_cancelToken; }
    // A pack uninstall can still be taken back (for the undo window after it).
    bool canUndo() const { return m_held.has_value(); }

    // Where the work goes; tests and benchmarks point these at their own folders and services.
    void setDownloadService(std::shared_ptr<IDownloadService> service) { m_downloads = std::move(service); }
    void setRecordFile(const QString &file) { m_recordFile = file; }
    void setPacksFolder(const QString &folder) { m_packsFolder = folder; }
    void setPluginFolder(const QString &folder) { m_pluginFolder = folder; }
    void setBundleFolder(const QString &folder) { m_bundleFolder = folder; }
    // The catalogue title of another item, for a failure that names it; empty when unknown.
    void setTitleLookup(std::function<QString(ItemKind::Value kind, qint64 id)> lookup) { m_titleOf = std::move(lookup); }
    // Where the free space of a volume is asked before a download; the system's by default.
    void setFreeSpaceQuery(FreeSpaceQuery query) { m_freeSpace = std::move(query); }
    // The item's own catalogue title, through the same lookup; empty when unknown.
    QString title() const { return m_titleOf ? m_titleOf(m_kind, m_itemId) : QString(); }
    const Durations &durations() const { return m_durations; }
    void setDurations(const Durations &durations) { m_durations = durations; }
    // Runs the elevated helper for a plugin whose install needs rights, for every attempt from now
    // on until it is set back to empty (then UacService's own run, one prompt per install).
    void setElevatedInstall(ZipExtractor::ElevatedInstall hook) { m_elevatedInstall = std::move(hook); }

    // The steps; each checks after every wait that the job still exists before it touches it.
    QCoro::Task<> download();
    QCoro::Task<> update();
    QCoro::Task<> uninstall();
    QCoro::Task<> installedCheck();
    QCoro::Task<> versionCheck();
    void cancel();
    // Takes the last pack uninstall back within its window: the pack's folder and its record
    // members return as they were. When that is not possible it says why and completes the removal.
    QCoro::Task<> undoUninstall();
    // The progress callback given to the installers.
    void updateProgress(double value);

Q_SIGNALS:
    void itemChanged();
    void stateChanged(mosswick::InstallJob::State state);
    void downloadingChanged(bool downloading);
    void progressChanged();
    void isCancelledChanged();
    void hasUpdateChanged();
    void installedVersionChanged();
    void failureTextChanged();
    void cancelTokenChanged();
    void awaitingCatalogueChanged();
    void canUndoChanged();
    // A pack uninstall can be taken back for the given time; text says what was done.
    void undoOffered(const QString &text, std::chrono::milliseconds window);
    // The uninstall was taken back: the item is installed again.
    void uninstallUndone();
    void installComplete();
    // The running attempt's archive is complete and verified, and its extraction is about to start
    // (its download slot may go to another item). Once per attempt, never for one that was
    // cancelled or replaced meanwhile.
    void downloaded();
    void uninstallComplete();
    void progressReported(double value);
    // What the user is told in a banner: an information, or a failure.
    void info(const QString &text);
    void failure(const QString &text);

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
    QCoro::Task<QStringList> runInstaller(ItemKind::Value kind, QString link, QString sha256,
                                          std::shared_ptr<CancelToken> token, QString version);
    QString recordFile() const;
    // The pack held for undo, its window stopped; none when there is none.
    std::optional<HeldPack> takeHeld();
    // Deletes the held pack for good (the window ended, or the item is installed again).
    QCoro::Task<> completeHeldRemoval();
    // Where packs are installed, and the only folder a pack uninstall deletes in.
    QString packsFolder() const;

    qint64 m_itemId = 0;
    QString m_version;
    QString m_linkDownload;
    ItemKind::Value m_kind = ItemKind::None;
    QString m_sha256;
    qint64 m_size = 0;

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
    // Counts attempts, so that one still ending after a cancel cannot change a newer one's state.
    quint64 m_attempt = 0;

    std::shared_ptr<IDownloadService> m_downloads;
    QString m_recordFile;
    QString m_packsFolder;
    QString m_pluginFolder;
    QString m_bundleFolder;
    std::function<QString(ItemKind::Value kind, qint64 id)> m_titleOf;
    ZipExtractor::ElevatedInstall m_elevatedInstall;
    Durations m_durations;
    FreeSpaceQuery m_freeSpace = systemFreeSpace;
    // The last pack uninstall while it can still be taken back, and its window.
    std::optional<HeldPack> m_held;
    QTimer *m_undoTimer = nullptr;
};

} // namespace mosswick
