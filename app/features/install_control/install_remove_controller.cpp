/*
 * Presents an InstallJob to QML: the job does the work, and the control forwards its signals under
 * its own types. Around that it adds what the screen needs: snack bars, a banner with an Undo
 * button, the process-wide download count and the folder the item is installed in. Actions go down
 * to the job, and results come back through the connections made in the constructor.
 */
#include "install_remove_controller.h"

#include "config/app_config.h"
#include "core/jobs/installed_folder.h"
#include "core/platform/url_opener.h"
#include "core/record/installed_record.h"
#include "core/utils/console.h"
#include "core/utils/data_size.h"
#include "features/install_control/active_downloads.h"

#include <QUrl>

namespace mosswick {

namespace {
// The launch may end after the control is gone, so the control is held by a QPointer and needed
// just to show a failure. The URL is taken by value to live through the wait.
QCoro::Task<> openFolder(QPointer<InstallRemoveController> control, QString url)
{
    try {
        co_await UrlOpener::instance().launch(url);
    } catch (const std::exception &error) {
        if (control)
            control->notifications()->showSnackBarError(QStringLiteral("Cannot open the folder: ")
                                                        + QString::fromUtf8(error.what()));
    }
}
} // namespace

// The constructor casts the job's state to the control's by number, so enums that drift apart must
// stop the build instead of showing a wrong state.
static_assert(int(InstallRemoveController::NotInstalled) == int(InstallJob::NotInstalled)
              && int(InstallRemoveController::Installing) == int(InstallJob::Installing)
              && int(InstallRemoveController::Updating) == int(InstallJob::Updating)
              && int(InstallRemoveController::Installed) == int(InstallJob::Installed)
              && int(InstallRemoveController::Uninstalling) == int(InstallJob::Uninstalling),
              "the control shows the job's states");

InstallRemoveController::InstallRemoveController(QObject *parent)
    : QObject(parent)
    , m_job(new InstallJob(this))
{
    using Job = InstallJob;
    using Control = InstallRemoveController;
    connect(m_job, &Job::itemChanged, this, &Control::itemChanged);
    // Updating and Uninstalling leave the folder as it is, so it can still be opened meanwhile.
    connect(m_job, &Job::stateChanged, this, [this](Job::State state) {
        Q_EMIT stateChanged(static_cast<State>(state));
        // Where the item is: read when it becomes installed (or is checked again), gone with it.
        if (state == Job::Installed)
            findInstalledFolder();
        else if (state == Job::NotInstalled)
            setInstalledFolder(QString());
    });
    // Starts and ends must pair up, because the count is shared by all controllers in the process.
    connect(m_job, &Job::downloadingChanged, this, [](bool downloading) {
        if (downloading)
            ActiveDownloads::instance()->started();
        else
            ActiveDownloads::instance()->ended();
    });
    connect(m_job, &Job::progressChanged, this, &Control::progressChanged);
    connect(m_job, &Job::isCancelledChanged, this, &Control::isCancelledChanged);
    connect(m_job, &Job::hasUpdateChanged, this, &Control::hasUpdateChanged);
    connect(m_job, &Job::installedVersionChanged, this, &Control::installedVersionChanged);
    connect(m_job, &Job::failureTextChanged, this, &Control::failureTextChanged);
    connect(m_job, &Job::cancelTokenChanged, this, &Control::cancelTokenChanged);
    connect(m_job, &Job::awaitingCatalogueChanged, this, &Control::awaitingCatalogueChanged);
    connect(m_job, &Job::installComplete, this, &Control::installComplete);
    connect(m_job, &Job::uninstallComplete, this, &Control::uninstallComplete);
    connect(m_job, &Job::progressReported, this, &Control::progressReported);
    // The centre is looked up for each message, so one set later with setNotifications() is used
    // from then on.
    connect(m_job, &Job::info, this, [this](const QString &text) { notifications()->showSnackBarInfo(text); });
    connect(m_job, &Job::failure, this, [this](const QString &text) { notifications()->showSnackBarError(text); });
    connect(m_job, &Job::undoOffered, this, &Control::offerUndo);
    connect(m_job, &Job::uninstallUndone, this, &Control::uninstallUndone);
    // The banner is closed before the signal goes out, so its button does not outlast the chance
    // to undo.
    connect(m_job, &Job::canUndoChanged, this, [this] {
        if (!m_job->canUndo())
            withdrawUndo();
        Q_EMIT canUndoChanged();
    });
}

InstallRemoveController::~InstallRemoveController()
{
    // The job goes with the control; a download it still runs no longer counts.
    if (m_job->isDownloading())
        ActiveDownloads::instance()->ended();
    // Nothing answers the banner's button any more; the job completes the removal as it goes.
    if (m_undoCentre && m_undoBanner != 0)
        m_undoCentre->remove(m_undoBanner);
    // Deleted here and not left to QObject's child clean-up, which would run after the control's
    // own members are destroyed.
    delete m_job;
}

void InstallRemoveController::handleUninstall(bool fromKeyboard)
{
    // Stored before the job starts, because offerUndo() reads it when the job makes its offer.
    m_undoTakesFocus = fromKeyboard;
    m_job->uninstall();
}

void InstallRemoveController::offerUndo(const QString &text, std::chrono::milliseconds window)
{
    // Closes an earlier banner first, so a control has at most one.
    withdrawUndo();
    NotificationCenter *centre = notifications();
    // Remembered because notifications() may return another centre by the time this banner has to
    // be closed.
    m_undoCentre = centre;
    // Repeated offers through the same centre keep a single connection, so one press undoes once.
    // Qt can recognise the duplicate because the slot is a member function, not a lambda.
    connect(centre, &NotificationCenter::actionTriggered, this, &InstallRemoveController::bannerActionTriggered,
            Qt::UniqueConnection);
    m_undoBanner = centre->showSnackBarAction(text, NotificationCenter::infoBannerColor, QStringLiteral("Undo"),
                                              int(window.count()), m_undoTakesFocus);
}

void InstallRemoveController::withdrawUndo()
{
    if (m_undoCentre && m_undoBanner != 0)
        m_undoCentre->close(m_undoBanner);
    // Zero means no banner, which makes a second call harmless.
    m_undoBanner = 0;
}

void InstallRemoveController::bannerActionTriggered(int bannerId)
{
    // The signal carries just an id, so this control must pick out its own banner. The sender is
    // compared as well, since a banner of another centre could have the same id.
    if (bannerId != 0 && bannerId == m_undoBanner && sender() == m_undoCentre)
        m_job->undoUninstall();
}

NotificationCenter *InstallRemoveController::notifications() const
{
    return m_notifications ? m_notifications.data() : NotificationCenter::instance();
}

void InstallRemoveController::setNotifications(NotificationCenter *centre)
{
    if (m_notifications == centre)
        return;
    m_notifications = centre;
    Q_EMIT notificationsChanged();
}

QString InstallRemoveController::sizeText() const
{
    // A size of zero or less counts as not known.
    return size() > 0 ? formatDataSize(size()) : QStringLiteral("Unknown");
}

void InstallRemoveController::setInstalledFolder(const QString &folder)
{
    if (m_installedFolder == folder)
        return;
    m_installedFolder = folder;
    Q_EMIT installedFolderChanged();
}

QCoro::Task<> InstallRemoveController::findInstalledFolder()
{
    QPointer<InstallRemoveController> self(this);
    // Numbers the reads so that the latest wins: if read 2 starts while read 1 waits, read 1 finds
    // m_folderReads at 2 and leaves the folder alone.
    const quint64 read = ++m_folderReads;
    // Everything the read needs is copied before the co_await, after which the control may no
    // longer exist.
    const ItemKind::Value kind = this->kind();
    const QString packsFolder = m_packsFolder.isEmpty() ? AppConfig::packsDataPath() : m_packsFolder;
    const QString pluginFolder = m_pluginFolder.isEmpty() ? AppConfig::pluginInstallPath() : m_pluginFolder;
    // Named first: GCC 12 mishandles temporaries in an awaited expression.
    const QString record = m_recordFile.isEmpty() ? AppConfig::installedInfoFile() : m_recordFile;
    const QString type = ItemKind::recordName(kind);
    const qint64 id = itemId();
    try {
        const QStringList files = co_await InstalledRecord::files(record, type, id);
        if (self && self->m_folderReads == read)
            self->setInstalledFolder(installedFolderOf(kind, files, packsFolder, pluginFolder));
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Error reading the installed folder: ") + QString::fromUtf8(error.what()));
        // A failed read clears the folder, so openInstalledFolder() does nothing instead of
        // opening an outdated one.
        if (self && self->m_folderReads == read)
            self->setInstalledFolder(QString());
    }
}

void InstallRemoveController::openInstalledFolder()
{
    // The task is not awaited: QCoro starts it at once, and openFolder() handles its own failures.
    if (!m_installedFolder.isEmpty())
        openFolder(this, QUrl::fromLocalFile(m_installedFolder).toString());
}

// Kind, id and version must be set before this call; the registry queues it after setting them.
void InstallRemoveController::start()
{
    checkIfInstalled();
    checkNewVersion();
}

} // namespace mosswick
