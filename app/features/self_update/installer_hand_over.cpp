#include "installer_hand_over.h"

#include "core/updater/self_update_controller.h"
#include "core/utils/console.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace mosswick {

bool InstallerHandOver::canHandOver(const SelfUpdateController *controller)
{
    return controller && controller->state() == SelfUpdateController::State::ReadyToInstall
        && !controller->installerPath().isEmpty() && QFileInfo(controller->installerPath()).isFile();
}

bool InstallerHandOver::handOver(QObject *object)
{
    auto *controller = qobject_cast<SelfUpdateController *>(object);
    if (!canHandOver(controller)) {
        Q_EMIT failed(QStringLiteral("The update has not been verified and will not be started."));
        return false;
    }
    const QString path = controller->installerPath();
    // Checked once more as it is handed over: the file may have been swapped since its download.
    const auto outcome = controller->launchInstaller();
    if (!outcome) {
        Q_EMIT failed(controller->errorText());
        return false;
    }
    if (*outcome == InstallerLaunch::Outcome::Started) {
        // The installer replaces the running program: make way for it.
        if (m_quitWhenStarted)
            QCoreApplication::quit();
        Q_EMIT started();
        return true;
    }
    const QString folder = QFileInfo(path).absolutePath();
    consoleLine(QStringLiteral("Update downloaded to ") + path);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
        Q_EMIT failed(QStringLiteral("The update was downloaded to ") + path);
        return false;
    }
    // The prompt closes and a file manager opens: say why, and what is left to do.
    Q_EMIT handedOver(QStringLiteral("The update was downloaded to %1 and its folder opened. Close Mosswick and install it from there.")
                        .arg(path));
    return true;
}

} // namespace mosswick
