#include "delete_file.h"

#include "core/utils/console.h"
#include "delete_package_files.h"
#include "delete_plugin_files.h"

#include <QCoroTimer>
#include <QFile>
#include <QFileInfo>

#include <chrono>

namespace mosswick {

QCoro::Task<QString> DeleteFile::deleteInstalledFiles(QStringList installedFiles, QString type)
{
    if (installedFiles.isEmpty())
        co_return QString();
    try {
        if (type == QLatin1String("plugin"))
            co_return co_await deletePluginFiles(std::move(installedFiles));
        co_return co_await deletePackageFiles(std::move(installedFiles));
    } catch (const std::exception &failure) {
        consoleLine(QStringLiteral("ERROR: deleting files: ") + QString::fromUtf8(failure.what()));
        co_return QString::fromUtf8(failure.what());
    }
}

QCoro::Task<QString> DeleteFile::deleteFile(QStringList paths)
{
    QString firstFailure;
    for (const QString &path : paths) {
        QString failure;
        try {
            if (!QFileInfo(path).isFile())
                continue;
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
            QFile file(path);
            if (!file.remove())
                failure = file.errorString();
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        if (failure.isEmpty())
            continue;
        consoleLine(QStringLiteral("ERROR deleting file ") + path + QStringLiteral(": ") + failure);
        if (firstFailure.isEmpty())
            firstFailure = QStringLiteral("Cannot delete %1: %2").arg(path, failure);
    }
    co_return firstFailure;
}

} // namespace mosswick
