/*
 * Converts between a sign-in's tokens and payload, the flat JSON record kept of them, and the User
 * read back from it. The record must come from build, since userOf relies on id, name and email
 * being present and on the last two being strings. TokenStorage::saveToken builds one record,
 * writes its token-free copy to the file and takes the returned User from the full one.
 */
#include "token_record.h"

#include "core/errors.h"
#include "core/utils/json_text_form.h"

#include <chrono>

namespace mosswick {

namespace {
// A missing member and a JSON null both become the text "null", so build always stores strings
// that userOf can read with get<std::string>.
std::string textOf(const nlohmann::ordered_json &user, const char *key)
{
    const auto it = user.find(key);
    if (it == user.end() || it->is_null())
        return "null";
    if (it->is_structured())
        return it->dump();
    return jsonTextForm(*it).toStdString();
}
} // namespace

nlohmann::ordered_json TokenRecord::build(const QString &accessToken, const QString &refreshToken,
                                          const nlohmann::ordered_json &payload, const QString &timestamp)
{
    const auto user = payload.find("user");
    if (user == payload.end() || !user->is_object())
        throw FormatError(QStringLiteral("the token's payload has no user object"));

    const auto id = user->find("id");
    const auto editor = user->find("isInhouseEditer");
    // Only the number 1 marks an in-house editor; true or "1" do not.
    const bool isEditor = editor != user->end() && editor->is_number() && editor->get<double>() == 1.0;

    // ordered_json keeps insertion order, so reordering these assignments changes the stored text.
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
    record["accessToken"] = accessToken.toStdString();
    record["refreshToken"] = refreshToken.toStdString();
    record["name"] = textOf(*user, "name");
    record["email"] = textOf(*user, "email");
    // Keeps its JSON type, so a number stays a number; a missing id is stored as null for userOf's
    // at() to find.
    record["id"] = id == user->end() ? nlohmann::ordered_json() : *id;
    record["isInhouseEditor"] = isEditor;
    record["timestamp"] = timestamp.toStdString();
    return record;
}

User TokenRecord::userOf(const nlohmann::ordered_json &record)
{
    const auto &id = record.at("id");
    User user;
    user.id = id.is_null() ? QStringLiteral("null") : id.is_structured() ? QString::fromStdString(id.dump()) : jsonTextForm(id);
    user.name = QString::fromStdString(record.at("name").get<std::string>());
    user.email = QString::fromStdString(record.at("email").get<std::string>());
    return user;
}

nlohmann::ordered_json TokenRecord::withoutTokens(const nlohmann::ordered_json &record)
{
    nlohmann::ordered_json kept = nlohmann::ordered_json::object();
    for (const auto &[key, value] : record.items()) {
        if (key != "accessToken" && key != "refreshToken")
            kept[key] = value;
    }
    return kept;
}

QString TokenRecord::timestamp(const QDateTime &localTime, int microsecondsInMillisecond)
{
    QString text = localTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Zero-padded to three digits: 7 after ".123" gives ".123007".
    if (microsecondsInMillisecond != 0)
        text += QStringLiteral("%1").arg(microsecondsInMillisecond, 3, 10, QLatin1Char('0'));
    return text;
}

QString TokenRecord::timestampNow()
{
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // Both parts come from one clock reading, so they agree: 1234567 microseconds split into 1234
    // ms and 567.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::LocalTime);
    return timestamp(local, static_cast<int>(micros % 1000));
}

} // namespace mosswick
