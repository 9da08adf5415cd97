/*
 * Removes a plugin through runs of the elevated helper. The recorded paths are sorted into
 * extension folders, MediaCore files and ignored paths, and the first two groups are worked
 * through in that order, each run awaited before the next begins. A path reaches removeWithRights
 * only after checkedForHelper has passed it. Failures of a check or a run travel as strings, and
 * the earliest is kept while the later steps still run.
 */
#include "delete_plugin_files.h"

#include "core/install/removal_scope.h"
#include "core/platform/uac_service.h"
#include "core/utils/console.h"
#include "uninstall_path_rules.h"

#include <QFileInfo>

namespace mosswick {

namespace {

// An empty string means success, so passing one in changes nothing: the results "", "A", "B" in
// turn leave "A".
void keepFirst(QString &first, const QString &failure)
{
    if (first.isEmpty())
        first = failure;
}

// What the helper is handed: each path checked here as the helper checks it again, its folders'
// links resolved. A path that fails is reported and left alone; refusal names the first.
QStringList checkedForHelper(const QStringList &paths, const RemovalScope &scope, QString &refusal)
{
    QStringList checked;
    for (const QString &path : paths) {
        // The list gets check.path, the form that was checked, not the path as recorded.
        const RemovalCheck check = checkRemoval(path, scope);
        if (check.refusal.isEmpty()) {
            checked.append(check.path);
        } else {
            consoleLine(QStringLiteral("Refusing to remove ") + path + QStringLiteral(": ") + check.refusal);
            keepFirst(refusal, QStringLiteral("Refusing to remove ") + path + QStringLiteral(": ") + check.refusal);
        }
    }
    return checked;
}

// A declined prompt or a failed helper leaves the paths in place; the caller must hear of it.
QCoro::Task<QString> removeWithRights(QStringList paths)
{
    try {
        // A run that ends without success gives only false, so the fixed text stands in for a
        // reason; an exception brings its own.
        if (!co_await UacService::uninstallWithElevation(std::move(paths)))
            co_return elevatedRemovalFailedText();
    } catch (const std::exception &failure) {
        consoleLine(QStringLiteral("Error during elevated deletion: ") + QString::fromUtf8(failure.what()));
        co_return QString::fromUtf8(failure.what());
    }
    co_return QString();
}

// The recorded files under the shared MediaCore folder, all in one helper run; the helper then
// removes the folders they leave empty.
QCoro::Task<QString> deleteMediaCoreFiles(QStringList files, RemovalScope scope)
{
    QStringList present;
    for (const QString &file : files) {
        // exists() follows links and is false for a link whose target is gone; isSymLink() keeps
        // such a link in the list.
        const QFileInfo info(file);
        if (info.exists() || info.isSymLink())
            present.append(file);
        else
            consoleLine(QStringLiteral("File does not exist: ") + file);
    }
    QString failure;
    // Refusals land in failure before the helper runs, so with one path refused and the run then
    // failing, the refusal is the answer.
    const QStringList checked = checkedForHelper(present, scope, failure);
    if (!checked.isEmpty())
        keepFirst(failure, co_await removeWithRights(checked));
    co_return failure;
}

} // namespace

QString elevatedRemovalFailedText()
{
    return QStringLiteral("Uninstallation cancelled or failed. Please try again with administrator privileges.");
}

QCoro::Task<QString> deletePluginFiles(QStringList installedFiles)
{
    QString failure;
    constexpr PathStyle style = nativePathStyle();
    const RemovalScope scope = RemovalScope::configured();
    const PluginGroups groups = pluginGroups(installedFiles, style, scope);
    consoleLine(QStringLiteral("Starting plugin uninstallation process..."));
    for (const QString &path : groups.ignored)
        consoleLine(QStringLiteral("Not removing a path outside the plugin folders: ") + path);
    if (!groups.cep.isEmpty()) {
        consoleLine(QString());
        consoleLine(QStringLiteral("Step 1: Deleting CEP extension directories..."));
        // Each folder gets a helper run of its own, and a failure in one does not stop the next.
        for (const QString &folder : groups.cep)
            keepFirst(failure, co_await deleteDirectory(folder));
    }
    if (!groups.mediaCore.isEmpty()) {
        consoleLine(QString());
        consoleLine(QStringLiteral("Step 2: Deleting MediaCore directory..."));
        keepFirst(failure, co_await deleteMediaCoreFiles(groups.mediaCore, scope));
    }
    co_return failure;
}

QCoro::Task<QString> deleteDirectory(QString folder)
{
    try {
        // A plain file also counts as a missing directory here, and the answer is empty, as for
        // success.
        if (!QFileInfo(folder).isDir()) {
            consoleLine(QStringLiteral("Directory does not exist: ") + folder);
            co_return QString();
        }
        QString failure;
        const QStringList checked = checkedForHelper({folder}, RemovalScope::configured(), failure);
        if (!checked.isEmpty())
            keepFirst(failure, co_await removeWithRights(checked));
        co_return failure;
    } catch (const std::exception &failure) {
        consoleLine(QStringLiteral("Error processing directory ") + folder + QStringLiteral(": ") +
                    QString::fromUtf8(failure.what()));
        co_return QString::fromUtf8(failure.what());
    }
}

} // namespace mosswick
