#include "update_description.h"

#include "app_version.h"
#include "core/errors.h"
#include "core/utils/untrusted_json.h"

#include <nlohmann/json.hpp>

namespace mosswick {

namespace {
QString requiredText(const nlohmann::ordered_json &object, const char *key)
{
    const auto member = object.find(key);
    if (member == object.end() || !member->is_string() || member->get<std::string>().empty())
        throw FormatError(QStringLiteral("The update description has no \"%1\"").arg(QLatin1String(key)));
    return QString::fromStdString(member->get<std::string>());
}
} // namespace

UpdateDescription UpdateDescription::fromJson(const QByteArray &json)
{
    const auto document = parseUntrustedJson(json);
    if (!document.is_object())
        throw FormatError(QStringLiteral("The update description is not a JSON object"));
    UpdateDescription description;
    description.version = requiredText(document, "version");
    if (!AppVersion::parse(description.version))
        throw FormatError(QStringLiteral("The update description's version \"%1\" is not a version").arg(description.version));
    description.url = requiredText(document, "url");
    const QString hash = requiredText(document, "sha256");
    description.sha256 = QByteArray::fromHex(hash.toLatin1());
    if (description.sha256.size() != 32 || description.sha256.toHex() != hash.toLower().toLatin1())
        throw FormatError(QStringLiteral("The update description's sha256 is not a SHA-256 digest"));
    if (const auto notes = document.find("releaseNotes"); notes != document.end() && notes->is_string())
        description.releaseNotes = QString::fromStdString(notes->get<std::string>());
    if (const auto size = document.find("size"); size != document.end() && size->is_number_integer())
        description.size = size->get<qint64>();
    return description;
}

} // namespace mosswick
