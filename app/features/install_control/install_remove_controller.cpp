#include "install_remove_controller.h"

#include "features/install_control/active_downloads.h"

namespace mosswick {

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
    connect(m_job, &Job::stateChanged, this, [this](Job::State state) { Q_EMIT stateChanged(static_cast<State>(state)); });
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
    connect(m_job, &Job::info, this, [this](const QString &text) { notifications()->showSnackBarInfo(text); });
    connect(m_job, &Job::failure, this, [this](const QString &text) { notifications()->showSnackBarError(text); });
}

InstallRemoveController::~InstallRemoveController()
{
    // The job goes with the control; a download it still runs no longer counts.
    if (m_job->isDownloading())
        ActiveDownloads::instance()->ended();
    delete m_job;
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

void InstallRemoveController::start()
{
    checkIfInstalled();
    checkNewVersion();
}

} // namespace mosswick
