#pragma once

#include <QByteArray>
#include <QString>

namespace mosswick {

// What the web site's archive description says about the newest version of the application:
// {"version": "0.0.2+2", "releaseNotes": "...", "url": "https://.../setup.exe", "sha256": "<hex>", "size": n}
struct UpdateDescription
{
    QString version;
    QString releaseNotes;
    QString url;
    QByteArray sha256; // 32 raw bytes
    qint64 size = -1;  // -1 when not given

    // Raises FormatError when a required member is missing or malformed.
    static UpdateDescription fromJson(const QByteArray &json);
};

} // namespace mosswick
