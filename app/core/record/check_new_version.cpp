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
    , m_bundleFolder(bundleFolder.isEmpty()
                         ? installedPluginBundleFolder(QProcessEnvironment::systemEnvironment(), nativePathStyle())
                         : std::move(bundleFolder))
{
}

QString checkNewVersion::installedPluginBundleFolder(const QProcessEnvironment &environment, PathStyle style)
{
    if (style == PathStyle::Windows)
        return QStringLiteral("C:\\Program Files (x86)\\Common Files\\Adobe\\CEP\\extensions\\com.quennet.Tallowford");
    const QString variable = QStringLiteral("ProgramFiles(x86)");
    const QString programFiles = environment.contains(variable) ? environment.value(variable) : QStringLiteral("/opt");
    return joinPath(style, {programFiles, QStringLiteral("Common Files"), QStringLiteral("Adobe"), QStringLiteral("CEP"),
                            QStringLiteral("extensions"), QStringLiteral("com.quennet.Tallowford")});
}

QCoro::Task<bool> checkNewVersion::checkUpdate() const
{
    const std::string versionKey = (InstalledRecord::itemKey(m_type, m_id) + QStringLiteral("-version")).toStdString();
    const std::string catalogueVersion = m_version.toStdString();
    const InstalledRecord::Json record = co_await InstalledRecord::readCreatingEmpty(m_recordFile);
    const auto recorded = record.find(versionKey);
    if (recorded == record.end() || !recorded->is_string())
        co_return true;
    co_return recorded->get<std::string>() != catalogueVersion;
}

QCoro::Task<bool> checkNewVersion::checkInstalled() const
{
    if (m_type == QLatin1String("plugin")) {
        const bool bundlePresent = QFileInfo(m_bundleFolder).isDir();
        const bool recorded = co_await checkInstalledJson(m_type, m_id);
        co_return bundlePresent || recorded;
    }
    if (m_type == QLatin1String("pack"))
        co_return co_await checkInstalledJson(m_type, m_id);
    co_return false;
}

QCoro::Task<bool> checkNewVersion::checkInstalledJson(QString type, qint64 id) const
{
    const std::string key = InstalledRecord::itemKey(type, id).toStdString();
    const InstalledRecord::Json record = co_await InstalledRecord::readCreatingEmpty(m_recordFile);
    co_return record.contains(key);
}

} // namespace mosswick
