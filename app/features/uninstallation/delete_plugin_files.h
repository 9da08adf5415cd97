#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace mosswick {

// Removes a plugin: each of its CEP extension folders, then the MediaCore folder when the list
// names it, each through its own elevated helper run, strictly one after another. Never raises;
// answers with the first failure, empty when there was none.
QCoro::Task<QString> deletePluginFiles(QStringList installedFiles);

// Removes one folder through the elevated helper; a missing folder is only reported. Never raises;
// answers with why the folder may still be there (a declined prompt, a failed helper), or empty.
QCoro::Task<QString> deleteDirectory(QString folder);

// Why a folder may remain after the elevated helper did not end with success.
QString elevatedRemovalFailedText();

} // namespace mosswick
