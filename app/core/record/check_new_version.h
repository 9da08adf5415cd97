#pragma once

#include <QCoroTask>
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


private:
    QString m_version;
    QString m_type;
    qint64 m_id;
    QString m_recordFile;
    QString m_bundleFolder;
};

} // namespace mosswick
