#include "delete_plugin_files.h"

#include "core/services/platform/uac_service.h"
#include "core/utils/console.h"
#include "uninstall_path_rules.h"

#include <QFileInfo>

namespace mosswick {

QCoro::Task<> deletePluginFiles(QStringList installedFiles)
{
    constexpr PathStyle style = nativePathStyle();
    const PluginGroups groups =
        pluginGroups(installedFiles, style, mediaCoreFolder(QProcessEnvironment::systemEnvironment(), style));
    consoleLine(QStringLiteral("Starting plugin uninstallation process..."));
    if (!groups.cep.isEmpty()) {
        consoleLine(QString());
        consoleLine(QStringLiteral("Step 1: Deleting CEP extension directories..."));
        for (const QString &folder : groups.cep)
            co_await deleteDirectory(folder);
    }
    if (!groups.mediaCore.isEmpty()) {
        consoleLine(QString());
        consoleLine(QStringLiteral("Step 2: Deleting MediaCore directory..."));
        for (const QString &folder : groups.mediaCore)
            co_await deleteDirectory(folder);
    }
}

QCoro::Task<> deleteDirectory(QString folder)
{
    try {
        if (!QFileInfo(folder).isDir()) {
            consoleLine(QStringLiteral("Directory does not exist: ") + folder);
            co_return;
        }
        try {
            QStringList paths;
            paths.append(folder);
            co_await UacService::uninstallWithElevation(std::move(paths));
        } catch (const std::exception &failure) {
            consoleLine(QStringLiteral("Error during elevated deletion: ") + QString::fromUtf8(failure.what()));
        }
    } catch (const std::exception &failure) {
        consoleLine(QStringLiteral("Error processing directory ") + folder + QStringLiteral(": ") +
                    QString::fromUtf8(failure.what()));
    }
}

} // namespace mosswick
