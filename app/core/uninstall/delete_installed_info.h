#pragma once

#include <QCoroTask>
#include <QString>

namespace mosswick {

// Drops an item's two members from the installed-items record. An absent record is left absent;
// any failure is written to the console and leaves the file as it was. Never raises.
QCoro::Task<> deleteInstalledInfo(QString recordFile, QString type, qint64 id);

} // namespace mosswick
