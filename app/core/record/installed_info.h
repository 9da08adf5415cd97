#pragma once

#include "config/app_config.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace mosswick {

// The two changes of the installed-items record that installs and uninstalls make, over
// InstalledRecord.

// Records an install: the item's installed-file list and catalogue version. Re-installing keeps
// the item's place in the record. Raises when the record cannot be read as a JSON object or cannot
// be written; the file then stays as it was.
QCoro::Task<> saveInstallInfo(qint64 id, QString type, QStringList installedFiles, QString version,
                              QString recordFile = AppConfig::installedInfoFile());

// Drops an item's two members from the record. An absent record is left absent; any failure is
// written to the console and leaves the file as it was. Never raises.
QCoro::Task<> deleteInstalledInfo(QString recordFile, QString type, qint64 id);

} // namespace mosswick
