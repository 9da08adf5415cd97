#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace mosswick {

// Removes what an install wrote. Nothing here raises: failures become console diagnostics, and the
// caller checks afterwards what is left on disk. Each step answers with the first failure it met
// (empty when it met none), so that a caller can say why files remain.
class DeleteFile
{
public:
    DeleteFile() = delete;

    // Plugins through the elevated helper, anything else as a pack folder in the user's profile.
    static QCoro::Task<QString> deleteInstalledFiles(QStringList installedFiles, QString type);
    // Each path that is a file, one after another, 50 ms apart.
    static QCoro::Task<QString> deleteFile(QStringList paths);
};

} // namespace mosswick
