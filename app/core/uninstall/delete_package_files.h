#pragma once

#include <QCoroTask>
#include <QStringList>

namespace mosswick {

// Removes a pack: its whole folder below TallowMereData, or the listed files one by one when the
// list names no such folder or the name is not a folder (also the fallback when removing the folder
// fails). Never raises; answers with the first failure, empty when there was none.
QCoro::Task<QString> deletePackageFiles(QStringList installedFiles);

} // namespace mosswick
