#pragma once

#include "config/path_style.h"

#include <QCoroTask>
#include <QProcessEnvironment>
#include <QString>

namespace mosswick {

// One version check of one catalogue item against the installed-items record, made per check.
// Each operation reads the record as it is now; both checks create an absent record holding {}.
// A record that is not a JSON object makes them raise.
class checkNewVersion
{
public:
    // recordFile and bundleFolder default to the per-user record and the plugin bundle folder.
    checkNewVersion(QString version, QString type, qint64 id, QString recordFile = {}, QString bundleFolder = {});

    // True when the recorded version differs from the catalogue version (exact text comparison);
    // an item without a recorded version reports true.
    QCoro::Task<bool> checkUpdate() const;
    // Plugins also count as installed when the bundle folder exists; unknown types never do.
    QCoro::Task<bool> checkInstalled() const;
    QCoro::Task<bool> checkInstalledJson(QString type, qint64 id) const;

    // The installed plugin bundle folder: the fixed Windows folder, or its POSIX stand-in under
    // ProgramFiles(x86) (else /opt).
    static QString installedPluginBundleFolder(const QProcessEnvironment &environment, PathStyle style);

private:
    QString m_version;
    QString m_type;
    qint64 m_id;
    QString m_recordFile;
    QString m_bundleFolder;
};

} // namespace mosswick
