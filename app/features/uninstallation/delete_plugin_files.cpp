#include "delete_plugin_files.h"

#include "core/services/installation/removal_scope.h"
#include "core/services/platform/uac_service.h"
#include "core/utils/console.h"
#include "uninstall_path_rules.h"

#include <QFileInfo>

namespace mosswick {

namespace {

// What the helper is handed: each path checked here as the helper checks it again, its folders'
// links resolved. A path that fails is reported and left alone.
QStringList checkedForHelper(const QStringList &paths, const RemovalScope &scope)
{
    QStringList checked;
    for (const QString &path : paths) {
        const RemovalCheck check = checkRemoval(path, scope);
        if (check.refusal.isEmpty())
            checked.append(check.path);
        else
            consoleLine(QStringLiteral("Refusing to remove ") + path + QStringLiteral(": ") + check.refusal);
    }
    return checked;
}

QCoro::Task<> removeWithRights(QStringList paths)
{
    try {
        co_await UacService::uninstallWithElevation(std::move(paths));
    } catch (const std::exception &failure) {
        consoleLine(QStringLiteral("Error during elevated deletion: ") + QString::fromUtf8(failure.what()));
    }
}

// The recorded files under the shared MediaCore folder, all in one helper run; the helper then
// removes the folders they leave empty.
QCoro::Task<> deleteMediaCoreFiles(QStringList files, RemovalScope scope)
{
    QStringList present;
    for (const QString &file : files) {
        const QFileInfo info(file);
        if (info.exists() || info.isSymLink())
            present.append(file);
        else
            consoleLine(QStringLiteral("File does not exist: ") + file);
    }
    const QStringList checked = checkedForHelper(present, scope);
    if (!checked.isEmpty())
        co_await removeWithRights(checked);
}

} // namespace

QCoro::Task<> deletePluginFiles(QStringList installedFiles)
{
    constexpr PathStyle style = nativePathStyle();
    const RemovalScope scope = RemovalScope::configured();
    const PluginGroups groups = pluginGroups(installedFiles, style, scope);
    consoleLine(QStringLiteral("Starting plugin uninstallation process..."));
    for (const QString &path : groups.ignored)
        consoleLine(QStringLiteral("Not removing a path outside the plugin folders: ") + path);
    if (!groups.cep.isEmpty()) {
        consoleLine(QString());
        consoleLine(QStringLiteral("Step 1: Deleting CEP extension directories..."));
        for (const QString &folder : groups.cep)
            co_await deleteDirectory(folder);
    }
    if (!groups.mediaCore.isEmpty()) {
        consoleLine(QString());
        consoleLine(QStringLiteral("Step 2: Deleting MediaCore directory..."));
        co_await deleteMediaCoreFiles(groups.mediaCore, scope);
    }
}

QCoro::Task<> deleteDirectory(QString folder)
{
    try {
        if (!QFileInfo(folder).isDir()) {
            consoleLine(QStringLiteral("Directory does not exist: ") + folder);
            co_return;
        }
        const QStringList checked = checkedForHelper({folder}, RemovalScope::configured());
        if (!checked.isEmpty())
            co_await removeWithRights(checked);
    } catch (const std::exception &failure) {
        consoleLine(QStringLiteral("Error processing directory ") + folder + QStringLiteral(": ") +
                    QString::fromUtf8(failure.what()));
    }
}

} // namespace mosswick
