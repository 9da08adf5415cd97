#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace mosswick {

// Removes a plugin: each of its CEP extension folders, then the MediaCore folder when the list
// names it, each through its own elevated helper run, strictly one after another. Never raises.
QCoro::Task<> deletePluginFiles(QStringList installedFiles);

// Removes one folder through the elevated helper; a missing folder is only reported. Never raises.
QCoro::Task<> deleteDirectory(QString folder);

} // namespace mosswick
