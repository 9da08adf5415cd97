#include "install_job.h"

#include "config/app_config.h"
#include "core/errors.h"
#include "core/install/install_ownership.h"
#include "core/install/installer_service.h"
#include "core/install/staged_install.h"
#include "core/net/cancelled_error.h"
#include "core/platform/private_folder.h"
#include "core/record/installed_record.h"
#include "core/uninstall/delete_file.h"
#include "core/utils/console.h"

#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QThreadPool>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>
#include <exception>

namespace mosswick {

namespace {

// An install whose result no attempt wants any more; it is undone and never reported.
struct DroppedResult : std::exception
{
    const char *what() const noexcept override { return "The installation result was dropped"; }
};

} // namespace

InstallJob::InstallJob(QObject *parent)
    : QObject(parent)
    , m_undoTimer(new QTimer(this))
{
    m_undoTimer->setSingleShot(true);
    connect(m_undoTimer, &QTimer::timeout, this, [this] { completeHeldRemoval(); });
}

InstallJob::~InstallJob()
{
    m_isCancelled = true;
    if (m_cancelToken)
        m_cancelToken->cancel();
    // Nobody can take it back any more: the removal completes now, off the UI thread.
    if (m_held) {
        QThreadPool::globalInstance()->start([slot = m_held->slot] {
            try {
                removeFolderForGood(slot);
            } catch (const std::exception &failure) {
                consoleLine(QStringLiteral("ERROR deleting held pack: ") + QString::fromUtf8(failure.what()));
            }
        });
    }
}

void InstallJob::setItemId(qint64 id)
{
    if (m_itemId == id)
        return;
    m_itemId = id;
    Q_EMIT itemChanged();
}

void InstallJob::setVersion(const QString &version)
{
    if (m_version == version)
        return;
    m_version = version;
    Q_EMIT itemChanged();
}

void InstallJob::setLinkDownload(const QString &link)
{
    if (m_linkDownload == link)
        return;
    m_linkDownload = link;
    Q_EMIT itemChanged();
}

void InstallJob::setKind(ItemKind::Value kind)
{
    if (m_kind == kind)
        return;
    m_kind = kind;
    Q_EMIT itemChanged();
}

void InstallJob::setSha256(const QString &digest)
{
    if (m_sha256 == digest)
        return;
    m_sha256 = digest;
    Q_EMIT itemChanged();
}

void InstallJob::setSize(qint64 bytes)
{
    bytes = std::max<qint64>(bytes, 0);
    if (m_size == bytes)
        return;
    m_size = bytes;
    Q_EMIT itemChanged();
}

void InstallJob::setAwaitingCatalogue(bool value)
{
    if (m_awaitingCatalogue == value)
        return;
    m_awaitingCatalogue = value;
    Q_EMIT awaitingCatalogueChanged();
}

void InstallJob::setInstalled(bool value)
{
    m_installed = value;
    updateState();
}

void InstallJob::setDownloading(bool value)
{
    if (m_downloading != value)
        Q_EMIT downloadingChanged(value);
    m_downloading = value;
    updateState();
}

void InstallJob::setUninstalling(bool value)
{
    m_uninstalling = value;
    updateState();
}

void InstallJob::updateState()
{
    const State state = m_downloading ? (m_installed ? Updating : Installing)
                        : m_uninstalling ? Uninstalling
                        : m_installed    ? Installed
                                         : NotInstalled;
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

void InstallJob::setProgress(double value)
{
    value = std::clamp(value, 0.0, 1.0);
    if (m_progress == value)
        return;
    m_progress = value;
    Q_EMIT progressChanged();
}

void InstallJob::setCancelled(bool value)
{
    if (m_isCancelled == value)
        return;
    m_isCancelled = value;
    Q_EMIT isCancelledChanged();
}

void InstallJob::setHasUpdate(bool value)
{
    if (m_hasUpdate == value)
        return;
    m_hasUpdate = value;
    Q_EMIT hasUpdateChanged();
}

void InstallJob::setInstalledVersion(const QString &version)
{
    if (m_installedVersion == version)
        return;
    m_installedVersion = version;
    Q_EMIT installedVersionChanged();
}

void InstallJob::setFailureText(const QString &text)
{
    if (m_failureText == text)
        return;
    m_failureText = text;
    Q_EMIT failureTextChanged();
}

QString InstallJob::recordFile() const
{
    return m_recordFile.isEmpty() ? AppConfig::installedInfoFile() : m_recordFile;
}

QString InstallJob::interruptedInstallText()
{
    return QStringLiteral("The last installation did not finish.");
}

QCoro::Task<> InstallJob::installedCheck()
{
    QPointer<InstallJob> self(this);
    const RecordCheck checker(m_version, ItemKind::recordName(m_kind), m_itemId, recordFile(), m_bundleFolder);
    const QString record = recordFile();
    const qint64 id = m_itemId;
    const bool plugin = m_kind == ItemKind::Plugin;
    const QString pluginFolder = m_pluginFolder.isEmpty() ? AppConfig::pluginInstallPath() : m_pluginFolder;
    try {
        const bool installed = co_await checker.checkInstalled();
        if (!self)
            co_return;
        // A plugin install killed in the middle of its swap leaves its staging folder behind, and
        // the item's files may be away in it: only the helper can put that right, so the card
        // offers to install again (which finishes the undoing first) instead of a prompt now.
        if (plugin && installed && !self->m_downloading) {
            const QStringList files = co_await InstalledRecord::files(record, ItemKind::recordName(ItemKind::Plugin), id);
            const QString stage = StagedInstall::stagingFolderOfFiles(pluginFolder, files);
            if (!self)
                co_return;
            if (!stage.isEmpty() && QFileInfo::exists(stage) && !self->m_downloading) {
                self->setFailureText(interruptedInstallText());
                self->setInstalled(false);
                co_return;
            }
        }
        self->setInstalled(installed);
    } catch (const std::exception &error) {
        // A failing check leaves the face as it was.
        consoleLine(QStringLiteral("Error checking installed state: ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> InstallJob::versionCheck()
{
    QPointer<InstallJob> self(this);
    const RecordCheck checker(m_version, ItemKind::recordName(m_kind), m_itemId, recordFile(), m_bundleFolder);
    try {
        const bool differs = co_await checker.checkUpdate();
        if (!self)
            co_return;
        self->setHasUpdate(differs);
        // The card shows which version it would move from.
        const std::optional<QString> recorded
            = co_await InstalledRecord::version(self->recordFile(), ItemKind::recordName(self->m_kind), self->m_itemId);
        if (self)
            self->setInstalledVersion(recorded.value_or(QString()));
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Error checking for a new version: ") + QString::fromUtf8(error.what()));
    }
}

QString InstallJob::packsFolder() const
{
    return m_packsFolder.isEmpty() ? AppConfig::packsDataPath() : m_packsFolder;
}

QCoro::Task<QStringList> InstallJob::runInstaller(ItemKind::Value kind, QString link, QString sha256,
                                                  std::shared_ptr<CancelToken> token, QString version)
{
    QPointer<InstallJob> self(this);
    const quint64 attempt = m_attempt;
    ProgressCallback progress = [self, attempt](double value) {
        if (self && self->m_attempt == attempt)
            self->updateProgress(value);
    };
    // Before anything is extracted: the archive may not take another installed item's entries.
    const auto lookup = m_titleOf;
    InstallOwnership::TitleOf titleOf = [lookup](const QString &type, qint64 otherId) {
        if (!lookup)
            return QString();
        const ItemKind::Value otherKind = ItemKind::fromRecordName(type);
        return otherKind == ItemKind::None ? QString() : lookup(otherKind, otherId);
    };
    IDownloadService::ArchiveCheck ownership = [self, attempt, record = recordFile(), type = ItemKind::recordName(kind),
                                                id = m_itemId, titleOf](QString archive, QString target) {
        if (self && self->m_attempt == attempt && !self->m_isCancelled)
            Q_EMIT self->downloaded();
        return InstallOwnership::check(std::move(archive), std::move(target), record, type, id, titleOf);
    };
    // Recorded while the previous version can still be put back: a record that cannot be written
    // undoes the install instead of leaving new files under the old record. A result that came too
    // late (the attempt was cancelled or replaced, or the card is gone) is undone as well where it
    // can be; the helper's is final and is recorded, so that the record tells what is on disk.
    IDownloadService::RecordStep recordInstall = [self, attempt, record = recordFile(),
                                                  type = ItemKind::recordName(kind), id = m_itemId,
                                                  version](QStringList files, bool undoable) {
        const bool dropped = !self || self->m_attempt != attempt || self->m_isCancelled;
        if (dropped && undoable)
            throw DroppedResult();
        return saveInstallInfo(id, type, std::move(files), version, record);
    };
    InstallerService installer(kind, kind == ItemKind::Plugin ? m_pluginFolder : packsFolder(), m_downloads);
    co_return co_await installer.downloadAndExtract(link, token, progress, sha256, ownership, recordInstall,
                                                    m_elevatedInstall);
}

QCoro::Task<> InstallJob::download()
{
    if (m_uninstalling || m_awaitingCatalogue)
        co_return;
    // The archive goes to the private temporary folder first, then into the target: without room
    // for both the install does not start.
    const QString target = m_kind == ItemKind::Plugin
                               ? (m_pluginFolder.isEmpty() ? AppConfig::pluginInstallPath() : m_pluginFolder)
                               : packsFolder();
    const QString shortage = spaceShortage(m_size, target, PrivateFolder::temporaryFolderPath(), m_freeSpace);
    if (!shortage.isEmpty()) {
        setFailureText(shortage);
        Q_EMIT failure(QStringLiteral("Installation failed: ") + shortage);
        co_return;
    }
    QPointer<InstallJob> self(this);
    const quint64 attempt = ++m_attempt;
    const ItemKind::Value kind = m_kind;
    const QString version = m_version;
    const std::chrono::milliseconds completionDelay = m_durations.completion;

    setCancelled(false);
    setFailureText(QString());
    m_cancelToken = std::make_shared<CancelToken>();
    Q_EMIT cancelTokenChanged();
    setDownloading(true);
    setProgress(0.0);

    // Only the latest attempt of a control that still exists may change what it shows.
    const auto current = [&self, attempt] { return self && self->m_attempt == attempt; };
    try {
        // A removal still held for undo completes before the pack comes back in its place.
        if (m_held)
            co_await completeHeldRemoval();
        if (!current())
            co_return;
        // The record is written as part of the install, even when the card has gone meanwhile.
        co_await runInstaller(kind, m_linkDownload, m_sha256, m_cancelToken, version);
        if (!current())
            co_return;
        if (self->m_isCancelled) {
            // Too late to take back: the face follows the record.
            self->installedCheck();
            co_return;
        }
        self->setInstalled(true);
        self->setDownloading(false);
        self->setProgress(1.0);
        // A timer of the control's own: when the control goes first, nothing waits on.
        QTimer::singleShot(completionDelay, self.data(), [self] {
            Q_EMIT self->installComplete();
            if (!self)
                return;
            self->installedCheck();
            self->versionCheck();
        });
    } catch (const DroppedResult &) {
        // Cancelled after the download, replaced or gone: the cancel already reset the face.
    } catch (const CancelledError &error) {
        if (!self)
            co_return;
        Q_EMIT self->info(error.text());
        if (current()) {
            self->setDownloading(false);
            self->setProgress(0.0);
            self->setCancelled(false);
        }
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        Q_EMIT self->failure(QStringLiteral("Installation failed: ") + QString::fromUtf8(error.what()));
        if (current()) {
            // The banner goes after a few seconds; the card keeps the reason until the next try.
            self->setFailureText(QString::fromUtf8(error.what()));
            self->setDownloading(false);
            self->setProgress(0.0);
            self->setCancelled(false);
        }
    }
}

void InstallJob::updateProgress(double value)
{
    if (m_isCancelled)
        return;
    setProgress(value);
    Q_EMIT progressReported(value);
}

void InstallJob::cancel()
{
    if (m_cancelToken)
        m_cancelToken->cancel();
    setCancelled(true);
    setDownloading(false);
    setProgress(0.0);
    clearCancelledLater();
    Q_EMIT progressReported(0.0);
}

QCoro::Task<> InstallJob::clearCancelledLater()
{
    QPointer<InstallJob> self(this);
    co_await QCoro::sleepFor(m_durations.cancelWindow);
    if (self)
        self->setCancelled(false);
}

QCoro::Task<> InstallJob::update()
{
    if (m_uninstalling || m_awaitingCatalogue)
        co_return;
    QPointer<InstallJob> self(this);
    if (m_hasUpdate)
        co_await download();
    else
        Q_EMIT info(QStringLiteral("No new version available"));
    if (self)
        self->setHasUpdate(false);
}

QCoro::Task<> InstallJob::uninstall()
{
    // A second press during the first one's consent prompt would start a second elevated run.
    if (m_uninstalling || m_downloading || m_awaitingCatalogue)
        co_return;
    QPointer<InstallJob> self(this);
    setUninstalling(true);
    const auto notBusy = qScopeGuard([self] {
        if (self)
            self->setUninstalling(false);
    });
    const QString record = recordFile();
    const QString type = ItemKind::recordName(m_kind);
    const qint64 id = m_itemId;
    const QString packs = packsFolder();
    try {
        // A pack is first moved aside, so that it can be taken back for a while.
        if (m_kind == ItemKind::Pack) {
            std::optional<HeldPack> held = co_await PackHolding::hold(record, type, id, packs);
            if (held) {
                if (!self) {
                    co_await PackHolding::discard(std::move(*held));
                    co_return;
                }
                // An earlier one cannot be waiting: the pack was installed again since.
                if (self->m_held)
                    self->completeHeldRemoval();
                self->m_held = std::move(held);
                self->m_undoTimer->start(self->m_durations.undoWindow);
                Q_EMIT self->canUndoChanged();
                self->setInstalled(false);
                self->setInstalledVersion(QString());
                Q_EMIT self->uninstallComplete();
                const QString title = self->title();
                Q_EMIT self->undoOffered(title.isEmpty() ? QStringLiteral("Pack uninstalled")
                                                         : QStringLiteral("Uninstalled ") + title,
                                         self->m_durations.undoWindow);
                co_return;
            }
        }
        if (!co_await Uninstaller::uninstall(record, type, id, packs) || !self)
            co_return;
        self->setInstalled(false);
        self->setInstalledVersion(QString());
        Q_EMIT self->uninstallComplete();
    } catch (const std::exception &error) {
        if (self)
            Q_EMIT self->failure(QStringLiteral("Error during uninstallation: ") + QString::fromUtf8(error.what()));
    }
}

std::optional<HeldPack> InstallJob::takeHeld()
{
    if (!m_held)
        return std::nullopt;
    m_undoTimer->stop();
    std::optional<HeldPack> held = std::move(m_held);
    m_held.reset();
    Q_EMIT canUndoChanged();
    return held;
}

QCoro::Task<> InstallJob::completeHeldRemoval()
{
    std::optional<HeldPack> held = takeHeld();
    if (held)
        co_await PackHolding::discard(std::move(*held));
}

QCoro::Task<> InstallJob::undoUninstall()
{
    if (!m_held || m_uninstalling || m_downloading)
        co_return;
    QPointer<InstallJob> self(this);
    HeldPack held = *takeHeld();
    // Busy while the folder moves back: an install now would write into its place.
    setUninstalling(true);
    const auto notBusy = qScopeGuard([self] {
        if (self)
            self->setUninstalling(false);
    });
    QString refusal;
    try {
        co_await PackHolding::restore(held, recordFile());
    } catch (const std::exception &error) {
        refusal = QString::fromUtf8(error.what());
    }
    if (!refusal.isEmpty()) {
        if (self) {
            self->setUninstalling(false);
            Q_EMIT self->failure(QStringLiteral("Cannot undo the uninstall: ") + refusal);
        }
        // Nothing can bring it back now: the removal the user asked for completes.
        co_await PackHolding::discard(std::move(held));
        co_return;
    }
    if (!self)
        co_return;
    self->setInstalled(true);
    Q_EMIT self->uninstallUndone();
    self->versionCheck();
}

} // namespace mosswick
