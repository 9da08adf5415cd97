#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace mosswick {

// Removes a plugin: each of its extension folders below the configured extensions folder, then its
// recorded files under the shared MediaCore folder, each step through its own elevated helper run,
// strictly one after another. Paths outside those two folders are never handed over. Never raises;
// answers with the first failure, empty when there was none.
QCoro::Task<QString> deletePluginFiles(QStringList installedFiles);

// Removes one folder through the elevated helper when it lies strictly inside the configured plugin
// folders; a missing or refused folder is only reported. Never raises; answers with why the folder
// may still be there (a refusal, a declined prompt, a failed helper), or empty.
QCoro::Task<QString> deleteDirectory(QString folder);

// Why paths may remain after the elevated helper did not end with success.
QString elevatedRemovalFailedText();

} // namespace mosswick
