/*
 * Turns the recorded paths of a plugin into folders and has the elevated helper remove them.
 * deletePluginFiles sorts the paths with pluginGroups, then awaits deleteDirectory for one folder
 * before it starts the next. Trouble travels back as text rather than as an exception, and an
 * empty string stands for no failure.
 */
#include "delete_plugin_files.h"

#include "core/services/platform/uac_service.h"
#include "core/utils/console.h"
#include "uninstall_path_rules.h"

#include <QFileInfo>

namespace mosswick {

QString elevatedRemovalFailedText()
{
    return QStringLiteral("Uninstallation cancelled or failed. Please try again with administrator privileges.");
}

QCoro::Task<QString> deletePluginFiles(QStringList installedFiles)
{
    QString firstFailure;
    // A failure does not stop the loops below: the remaining folders are still tried, and only the
    // first non-empty answer is kept. If the first folder goes well and the next two fail, the
    // caller gets the second folder's text.
    const auto keepFirst = [&firstFailure](const QString &failure) {
        if (firstFailure.isEmpty())
            firstFailure = failure;
    };
    constexpr PathStyle style = nativePathStyle();
    // Paths that name neither kind of folder end up in no group; when both groups are empty,
    // nothing is deleted and the answer stays empty.
    const PluginGroups groups =
        pluginGroups(installedFiles, style, mediaCoreFolder(QProcessEnvironment::systemEnvironment(), style));
    consoleLine(QStringLiteral("Starting plugin uninstallation process..."));
    if (!groups.cep.isEmpty()) {
        consoleLine(QString());
        consoleLine(QStringLiteral("Step 1: Deleting CEP extension directories..."));
        for (const QString &folder : groups.cep)
            keepFirst(co_await deleteDirectory(folder));
    }
    if (!groups.mediaCore.isEmpty()) {
        consoleLine(QString());
        consoleLine(QStringLiteral("Step 2: Deleting MediaCore directory..."));
        for (const QString &folder : groups.mediaCore)
            keepFirst(co_await deleteDirectory(folder));
    }
    co_return firstFailure;
}

QCoro::Task<QString> deleteDirectory(QString folder)
{
    try {
        // This is false for a plain file as well as for a missing path, so neither reaches the
        // helper, and both count as no failure.
        if (!QFileInfo(folder).isDir()) {
            consoleLine(QStringLiteral("Directory does not exist: ") + folder);
            co_return QString();
        }
        // The inner handler logs trouble from the elevated run under its own wording, and the
        // outer one covers the check before it. Both answer with the exception's text, so nothing
        // derived from std::exception leaves the coroutine.
        try {
            QStringList paths;
            paths.append(folder);
            // A declined prompt or a failed helper leaves the folder; the caller must hear of it.
            if (!co_await UacService::uninstallWithElevation(std::move(paths)))
                co_return elevatedRemovalFailedText();
        } catch (const std::exception &failure) {
            consoleLine(QStringLiteral("Error during elevated deletion: ") + QString::fromUtf8(failure.what()));
            co_return QString::fromUtf8(failure.what());
        }
    } catch (const std::exception &failure) {
        consoleLine(QStringLiteral("Error processing directory ") + folder + QStringLiteral(": ") +
                    QString::fromUtf8(failure.what()));
        co_return QString::fromUtf8(failure.what());
    }
    co_return QString();
}

} // namespace mosswick
