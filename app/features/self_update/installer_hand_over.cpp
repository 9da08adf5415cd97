#include "installer_hand_over.h"

#include "core/updater/self_update_controller.h"
#include "core/utils/console.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace mosswick {

bool InstallerHandOver::canHandOver(const SelfUpdateController *controller)
{
    return controller && controller->state() == SelfUpdateController::State::ReadyToInstall
        && !controller->installerPath().isEmpty() && QFileInfo(controller->installerPath()).isFile();
}

bool InstallerHandOver::handOver(QObject *object)
{
    const auto *controller = qobject_cast<SelfUpdateController *>(object);
    if (!canHandOver(controller)) {
        Q_EMIT failed(QStringLiteral("The update has not been verified and will not be started."));
        return false;
    }
    const QString path = controller->installerPath();
#ifdef Q_OS_WIN
    if (!QProcess::startDetached(path, {})) {
        Q_EMIT failed(QStringLiteral("The installer could not be started: ") + path);
        return false;
    }
    QCoreApplication::quit();
    return true;
#else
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
#endif
}

} // namespace mosswick
