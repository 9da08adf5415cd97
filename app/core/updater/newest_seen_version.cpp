/*
 * Keeps one version in a small JSON file and moves it only upwards. raiseTo goes through read
 * first, so a missing, oversized or malformed file counts as no record and the next valid version
 * replaces it.
 */
#include "newest_seen_version.h"

#include "config/app_config.h"
#include "core/utils/untrusted_json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <nlohmann/json.hpp>

namespace mosswick {

namespace {
constexpr qint64 maxFileSize = 4096;
} // namespace

QString NewestSeenVersion::defaultFile()
{
    return QDir(AppConfig::appDataPath()).filePath(QStringLiteral("newest_update.json"));
}

std::optional<AppVersion> NewestSeenVersion::read(const QString &file)
{
    QFile in(file);
    // The size is tested before readAll, so a file found too large is not loaded.
    if (!in.open(QIODevice::ReadOnly) || in.size() > maxFileSize)
        return std::nullopt;
    const auto document = parseUntrustedJson(in.readAll());
    if (!document.is_object())
        return std::nullopt;
    const auto version = document.find("newestVersion");
    if (version == document.end() || !version->is_string())
        return std::nullopt;
    return AppVersion::parse(QString::fromStdString(version->get<std::string>()));
}

void NewestSeenVersion::raiseTo(const QString &file, const QString &version)
{
    const auto offered = AppVersion::parse(version);
    const auto recorded = read(file);
    // An equal version is not written again: 1.4.0+7 over 1.4.0+7 changes nothing.
    if (file.isEmpty() || !offered || (recorded && *recorded >= *offered))
        return;
    QDir().mkpath(QFileInfo(file).absolutePath());
    // The new text replaces the file only at commit, so a failed write leaves the earlier record
    // in place.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return;
    const nlohmann::ordered_json document = {{"newestVersion", version.toStdString()}};
    out.write(QByteArray::fromStdString(document.dump()));
    out.commit();
}

} // namespace mosswick
