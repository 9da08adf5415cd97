#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace mosswick {

// Removes a plugin: each of its extension folders below the configured extensions folder, then its
// recorded files under the shared MediaCore folder, each step through its own elevated helper run,
// strictly one after another. Paths outside those two folders are never handed over. Never raises.
QCoro::Task<> deletePluginFiles(QStringList installedFiles);

// Removes one folder through the elevated helper when it lies strictly inside the configured plugin
// folders; a missing or refused folder is only reported. Never raises.
QCoro::Task<> deleteDirectory(QString folder);

} // namespace mosswick
