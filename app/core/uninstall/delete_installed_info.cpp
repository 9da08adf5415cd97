/*
 * Removes one item from the installed record through a change callback given to the record's
 * updater, and turns an exception into a console line.
 */
#include "delete_installed_info.h"

#include "core/utils/console.h"
#include "core/record/installed_record.h"

namespace mosswick {

QCoro::Task<> deleteInstalledInfo(QString recordFile, QString type, qint64 id)
{
    const QString key = InstalledRecord::itemKey(type, id);
    // Holds its own copy of the key.
    InstalledRecord::Change change = [key](InstalledRecord::Json &record) { InstalledRecord::removeItem(record, key); };
    try {
        co_await InstalledRecord::updateExisting(std::move(recordFile), std::move(change));
    } catch (const std::exception &failure) {
        consoleLine(QStringLiteral("Error deleting installed info: ") + QString::fromUtf8(failure.what()));
    }
}

} // namespace mosswick
