#include "installed_info.h"

#include "core/utils/console.h"
#include "installed_record.h"

namespace mosswick {

QCoro::Task<> saveInstallInfo(qint64 id, QString type, QStringList installedFiles, QString version,
                              QString recordFile)
{
    co_await InstalledRecord::add(std::move(recordFile), std::move(type), id, std::move(installedFiles),
                                  std::move(version));
}

QCoro::Task<> deleteInstalledInfo(QString recordFile, QString type, qint64 id)
{
    try {
        co_await InstalledRecord::remove(std::move(recordFile), std::move(type), id);
    } catch (const std::exception &failure) {
        consoleLine(QStringLiteral("Error deleting installed info: ") + QString::fromUtf8(failure.what()));
    }
}

} // namespace mosswick
