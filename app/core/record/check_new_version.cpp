#include "check_new_version.h"

#include "config/app_config.h"
#include "installed_record.h"

#include <QFileInfo>

namespace mosswick {

checkNewVersion::checkNewVersion(QString version, QString type, qint64 id, QString recordFile, QString bundleFolder)
    : m_version(std::move(version))
    , m_type(std::move(type))
    , m_id(id)
    , m_recordFile(recordFile.isEmpty() ? AppConfig::installedInfoFile() : std::move(recordFile))
    , m_bundleFolder(bundleFolder.isEmpty() ? AppConfig::pluginBundleFolder() : std::move(bundleFolder))
{
}

QCoro::Task<bool> checkNewVersion::checkUpdate() const
{
    co_return co_await InstalledRecord::versionDiffers(m_recordFile, m_type, m_id, m_version);
}

QCoro::Task<bool> checkNewVersion::checkInstalled() const
{
    const QString recordFile = m_recordFile;
    const QString type = m_type;
    const qint64 id = m_id;
    if (type == QLatin1String("plugin")) {
        const bool bundlePresent = QFileInfo(m_bundleFolder).isDir();
        const bool recorded = co_await InstalledRecord::contains(recordFile, type, id);
        co_return bundlePresent || recorded;
    }
    if (type == QLatin1String("pack"))
        co_return co_await InstalledRecord::contains(recordFile, type, id);
    co_return false;
}

QCoro::Task<bool> checkNewVersion::checkInstalledJson(QString type, qint64 id) const
{
    co_return co_await InstalledRecord::contains(m_recordFile, std::move(type), id);
}

} // namespace mosswick
