#pragma once

#include <QCoroTask>
#include <QStringList>

namespace mosswick {

// Removes a pack: its whole folder below TallowMereData, or the listed files one by one when the
// list names no such folder (also the fallback when removing the folder fails). Never raises.
QCoro::Task<> deletePackageFiles(QStringList installedFiles);

} // namespace mosswick
