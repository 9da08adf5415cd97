/*
 * Deletes an uninstalled item's recorded files: "plugin" goes to deletePluginFiles, any other type
 * to deletePackageFiles, which in turn uses deleteFile for single files. Standard exceptions end
 * in the console, so a finished task does not prove that the files are gone.
 */
#include "delete_file.h"

#include "core/utils/console.h"
#include "delete_package_files.h"
#include "delete_plugin_files.h"

#include <QCoroTimer>
#include <QFile>
#include <QFileInfo>

#include <chrono>

namespace mosswick {

QCoro::Task<> DeleteFile::deleteInstalledFiles(QStringList installedFiles, QString type)
{
    if (installedFiles.isEmpty())
        co_return;
    try {
        if (type == QLatin1String("plugin"))
            co_await deletePluginFiles(std::move(installedFiles));
        else
            co_await deletePackageFiles(std::move(installedFiles));
    } catch (const std::exception &failure) {
        consoleLine(QStringLiteral("ERROR: deleting files: ") + QString::fromUtf8(failure.what()));
    }
}

QCoro::Task<> DeleteFile::deleteFile(QStringList paths)
{
    for (const QString &path : paths) {
        try {
            // Missing files and folders are skipped before the pause, so only existing files cost
            // 50 ms: twenty of them add about a second.
            if (!QFileInfo(path).isFile())
                continue;
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
            QFile file(path);
            if (!file.remove())
                consoleLine(QStringLiteral("ERROR deleting file ") + path + QStringLiteral(": ") + file.errorString());
        } catch (const std::exception &failure) {
            consoleLine(QStringLiteral("ERROR deleting file ") + path + QStringLiteral(": ") +
                        QString::fromUtf8(failure.what()));
        }
    }
}

} // namespace mosswick
