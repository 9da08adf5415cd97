#pragma once

#include "config/app_config.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace mosswick {

// Records an install: the item's installed-file list and catalogue version. Re-installing keeps
// the item's place in the record. Raises when the record cannot be read as a JSON object or cannot
// be written; the file then stays as it was.
QCoro::Task<> saveInstallInfo(qint64 id, QString type, QStringList installedFiles, QString version,
                              QString recordFile = AppConfig::installedInfoFile());

} // namespace mosswick
