#include "save_install_info.h"

#include "installed_record.h"

namespace mosswick {

QCoro::Task<> saveInstallInfo(qint64 id, QString type, QStringList installedFiles, QString version,
                              QString recordFile)
{
    const QString key = InstalledRecord::itemKey(type, id);
    InstalledRecord::Change change = [key, installedFiles, version](InstalledRecord::Json &record) {
        InstalledRecord::setItem(record, key, installedFiles, version);
    };
    co_await InstalledRecord::update(std::move(recordFile), std::move(change));
}

} // namespace mosswick
