#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace mosswick {

// One installable plugin of the catalogue; immutable once built.
class Plugin
{
public:
    Plugin() = default;
    // Throws TypeError for an `id` that is not an integer, or a `title`/`type` that is not a string.
    static Plugin fromJson(const nlohmann::ordered_json &map);

    qint64 id() const { return m_id; }
    QString title() const { return m_title; }
    QString imageDesc() const { return m_imageDesc; }
    QString linkDownload() const { return m_linkDownload; }
    // The archive's SHA-256 when the catalogue states one (optional), else empty.
    QString sha256() const { return m_sha256; }
    // The archive's size in bytes as the catalogue states it; 0 when unknown.
    qint64 size() const { return m_size; }
    QString version() const { return m_version; }

private:
    qint64 m_id = 0;
    QString m_title;
    QString m_imageDesc;
    QString m_linkDownload;
    QString m_sha256;
    qint64 m_size = 0;
    QString m_version;
};

} // namespace mosswick
