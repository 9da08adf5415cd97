// Catalogue records, the JWT payload reader and the token record.
#include "core/errors.h"
#include "core/utils/json_text_form.h"
#include "core/catalogue/catalogue_entry.h"
#include "core/utils/jwt.h"
#include "core/auth/token_record.h"
#include "session_fixture.h"

#include <QTest>

using namespace mosswick;
using json = nlohmann::ordered_json;

// Checks pure conversions: a JSON value to its text, catalogue JSON to Plugin and Pack, a JWT to
// its payload and expiry, and sign-in data to the stored token record. The slots share no state,
// so they can run in any order or alone. A slot whose name ends in _data fills a table, and Qt
// runs the slot of the same name once per row, with QFETCH reading the columns by name. Wrong
// input is expected to end in TypeError for catalogue records and in FormatError for tokens.
class TestSessionRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void textForm_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("integer") << "2" << "2";
        // The parser keeps 2.0 as a floating-point value, and the text must still show that: a
        // version sent as 2.0 must not turn into "2", which the row above expects only for an
        // integer.
        QTest::newRow("whole double keeps its fraction") << "2.0" << "2.0";
        QTest::newRow("fraction") << "1.5" << "1.5";
        QTest::newRow("negative") << "-3" << "-3";
        QTest::newRow("true") << "true" << "true";
        QTest::newRow("false") << "false" << "false";
        // The JSON quotes are dropped, so the nine characters read here give the five of 1.4.2.
        QTest::newRow("string unchanged") << "\"1.4.2\"" << "1.4.2";
        QTest::newRow("null is empty") << "null" << "";
        QTest::newRow("short decimal") << "0.1" << "0.1";
    }
    void textForm()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(jsonTextForm(json::parse(input.toStdString())), expected);
    }

    void pluginFromJson()
    {
        // Some fields have loose types on purpose: version is a double and bannerImage a number,
        // and the unknown key extra holds an array. None of them may make the record fail.
        const auto plugin = Plugin::fromJson(json::parse(R"({"id":101,"title":"Colour Match","imageDesc":"d","linkDownload":"http://x/a.zip",)"
                                                   R"("version":2.0,"bannerImage":5,"size":"big","type":"Premiere Pro","extra":[1]})"),
                                             ItemKind::Plugin);
        QCOMPARE(plugin.id, 101);
        QCOMPARE(plugin.title, QStringLiteral("Colour Match"));
        QCOMPARE(plugin.imageDesc, QStringLiteral("d"));
        QCOMPARE(plugin.linkDownload, QStringLiteral("http://x/a.zip"));
        QCOMPARE(plugin.version, QStringLiteral("2.0"));
        QCOMPARE(plugin.bannerImage, QString()); // a plugin record keeps no banner

        // An explicit null counts as no value, so id becomes 0 and the texts empty, without a
        // TypeError. QCOMPARE treats a null and an empty QString as equal, so either would pass.
        const auto empty = Plugin::fromJson(json::parse(R"({"id":null,"title":null,"version":null})"), ItemKind::Plugin);
        QCOMPARE(empty.id, 0);
        QCOMPARE(empty.title, QString());
        QCOMPARE(empty.version, QString());
    }

    void packFromJson()
    {
        // The description is the boolean true and comes out as the text "true". The title gets no
        // such leniency: recordTypeErrors expects a number there to throw.
        const auto pack = Pack::fromJson(json::parse(R"({"id":201,"title":"LUTs","bannerImage":"images/b.png","imageDesc":true,)"
                                               R"("version":3,"linkDownload":"l","size":1})"),
                                         ItemKind::Pack);
        QCOMPARE(pack.id, 201);
        QCOMPARE(pack.bannerImage, QStringLiteral("images/b.png"));
        QCOMPARE(pack.imageDesc, QStringLiteral("true"));
        QCOMPARE(pack.version, QStringLiteral("3"));
        // An id that is absent altogether gives 0 too, just like a null one.
        QCOMPARE(Pack::fromJson(json::object(), ItemKind::Pack).id, 0);
    }

    void recordTypeErrors_data()
    {
        QTest::addColumn<QString>("record");
        QTest::newRow("id as string") << R"({"id":"7"})";
        QTest::newRow("id with a fraction") << R"({"id":7.5})";
        // Being whole does not help: 7.0 is parsed as floating point, and an id must be a JSON
        // integer.
        QTest::newRow("id whole double") << R"({"id":7.0})";
        QTest::newRow("title as number") << R"({"id":7,"title":3})";
        QTest::newRow("type as number") << R"({"id":7,"type":1})";
        QTest::newRow("type as object") << R"({"id":7,"type":{}})";
    }
    void recordTypeErrors()
    {
        QFETCH(QString, record);
        // Parsed once and handed to both record types, so Plugin and Pack must refuse the same
        // records.
        const json value = json::parse(record.toStdString());
        QVERIFY_THROWS_EXCEPTION(TypeError, Plugin::fromJson(value, ItemKind::Plugin));
        QVERIFY_THROWS_EXCEPTION(TypeError, Pack::fromJson(value, ItemKind::Pack));
    }

    void jwtDecodeFailures_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("message");
        QTest::newRow("two parts") << "a.b" << "Invalid token";
        QTest::newRow("four parts") << "a.b.c.d" << "Invalid token";
        QTest::newRow("empty") << "" << "Invalid token";
        QTest::newRow("not base64url") << "a.***.c" << "Invalid payload";
        // Five characters leave a remainder of 1 when divided by 4, a length that no base64 text
        // can have, with or without its padding.
        QTest::newRow("impossible length") << "a.eyJhI.c" << "Invalid payload";
        QTest::newRow("not JSON") << "a." + QString::fromLatin1(QByteArray("nope").toBase64(QByteArray::Base64UrlEncoding)) + ".c" << "Invalid payload";
        // Three bytes encode to four characters without padding, so this part decodes and parses;
        // it is refused because a payload has to be an object.
        QTest::newRow("JSON array") << "a." + QString::fromLatin1(QByteArray("[1]").toBase64(QByteArray::Base64UrlEncoding)) + ".c" << "Invalid payload";
        // The brackets balance, so this is well-formed JSON with an object at the top, and only
        // its depth can be the reason for the refusal.
        QTest::newRow("nested 20,000 deep")
            << "a." + QString::fromLatin1(("{\"user\":" + QByteArray(20000, '[') + QByteArray(20000, ']') + "}").toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) + ".c"
            << "Invalid payload";
    }
    void jwtDecodeFailures()
    {
        QFETCH(QString, token);
        QFETCH(QString, message);
        try {
            Jwt::decodePayload(token);
            // Reached only when nothing was thrown. An exception of another type passes the catch
            // below and fails the test as well.
            QFAIL("decoding succeeded");
        } catch (const FormatError &error) {
            QCOMPARE(error.text(), message);
        }
    }

    // The number of padding characters depends on the payload length modulo 3. Each name is one
    // letter longer than the last, so the first three cover all three remainders whatever the rest
    // of the payload measures, and the fourth repeats the first.
    void jwtPaddingRestored()
    {
        // Payload lengths that need one and two padding characters, and none.
        for (const std::string name : {"A", "AB", "ABC", "ABCD"}) {
            const QString token = test::makeJwt({{"name", name}, {"exp", 1}});
            // Makes sure the token really comes without padding; otherwise the decoding below
            // would prove nothing about restoring it.
            QVERIFY(!token.contains(QLatin1Char('=')));
            QCOMPARE(Jwt::decodePayload(token)["name"].get<std::string>(), name);
        }
    }

    // The limit is strict: at second 1000 a token with exp 1000 is still valid and one with 999 is
    // expired. A fractional exp is accepted. A token whose exp is absent or is text, or an empty
    // token, throws, so a caller never gets a yes or no for a token that could not be judged.
    void jwtExpiry()
    {
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
        QVERIFY(!Jwt::isExpired(test::makeJwt({{"exp", 1000}}), now));
        QVERIFY(Jwt::isExpired(test::makeJwt({{"exp", 999}}), now));
        QVERIFY(!Jwt::isExpired(test::makeJwt({{"exp", 1000.5}}), now));
        QVERIFY_THROWS_EXCEPTION(FormatError, Jwt::isExpired(test::makeJwt({{"sub", "7"}}), now));
        QVERIFY_THROWS_EXCEPTION(FormatError, Jwt::isExpired(test::makeJwt({{"exp", "1000"}}), now));
        QVERIFY_THROWS_EXCEPTION(FormatError, Jwt::isExpired(QString(), now));
    }

    void tokenRecord_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("userId");
        // The user carries the flag as isInhouseEditer and the record as isInhouseEditor. The two
        // spellings belong to different sides, so making them equal would lose the flag.
        QTest::newRow("editor by the number 1")
            << R"({"name":"Ann","email":"a@x","id":7,"isInhouseEditer":1})"
            << R"({"accessToken":"A","refreshToken":"R","name":"Ann","email":"a@x","id":7,"isInhouseEditor":true,"timestamp":"T"})" << "7";
        QTest::newRow("1.0 counts as 1")
            << R"({"name":"Ann","email":"a@x","id":7,"isInhouseEditer":1.0})"
            << R"({"accessToken":"A","refreshToken":"R","name":"Ann","email":"a@x","id":7,"isInhouseEditor":true,"timestamp":"T"})" << "7";
        // Only a number equal to 1 makes an editor, so true gives false here. The id also shows
        // that a text id stays text in the record.
        QTest::newRow("boolean true is not an editor")
            << R"({"name":"Ann","email":"a@x","id":"u-7","isInhouseEditer":true})"
            << R"({"accessToken":"A","refreshToken":"R","name":"Ann","email":"a@x","id":"u-7","isInhouseEditor":false,"timestamp":"T"})" << "u-7";
        // Absent name and email become the four-letter text "null", not a JSON null; the last row
        // expects the same for an explicit null.
        QTest::newRow("text 1 is not an editor; missing name and email")
            << R"({"id":8,"isInhouseEditer":"1"})"
            << R"({"accessToken":"A","refreshToken":"R","name":"null","email":"null","id":8,"isInhouseEditor":false,"timestamp":"T"})" << "8";
        QTest::newRow("numeric name becomes text")
            << R"({"name":5,"email":null,"id":9})"
            << R"({"accessToken":"A","refreshToken":"R","name":"5","email":"null","id":9,"isInhouseEditor":false,"timestamp":"T"})" << "9";
    }
    void tokenRecord()
    {
        QFETCH(QString, user);
        QFETCH(QString, expected);
        QFETCH(QString, userId);
        const json payload = {{"user", json::parse(user.toStdString())}};
        const json record = TokenRecord::build(QStringLiteral("A"), QStringLiteral("R"), payload, QStringLiteral("T"));
        // ordered_json keeps the order of insertion, so comparing the dumped text fixes the order
        // of the keys as well as their values.
        QCOMPARE(QString::fromStdString(record.dump()), expected);
        // The id is read back as text whatever its JSON type: the number 7 gives "7".
        QCOMPARE(TokenRecord::userOf(record).id, userId);
    }

    // A payload without user and one whose user is plain text are both refused, so no record is
    // built without a user object.
    void tokenRecordNeedsUser()
    {
        QVERIFY_THROWS_EXCEPTION(FormatError, TokenRecord::build("A", "R", json{{"exp", 1}}, "T"));
        QVERIFY_THROWS_EXCEPTION(FormatError, TokenRecord::build("A", "R", json{{"user", "Ann"}}, "T"));
    }

    // The second argument is the microseconds below the millisecond, added as three digits: 5
    // gives 005 after 345. Zero adds nothing, so the fraction has either three digits or six.
    void timestampForm()
    {
        const QDateTime local(QDate(2024, 5, 1), QTime(9, 30, 12, 345), Qt::LocalTime);
        QCOMPARE(TokenRecord::timestamp(local, 678), QStringLiteral("2024-05-01T09:30:12.345678"));
        QCOMPARE(TokenRecord::timestamp(local, 0), QStringLiteral("2024-05-01T09:30:12.345"));
        QCOMPARE(TokenRecord::timestamp(local, 5), QStringLiteral("2024-05-01T09:30:12.345005"));
        // The current time may fall on a whole millisecond, so the last three digits have to be
        // optional here.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{3})?$"))
                    .match(TokenRecord::timestampNow()).hasMatch());
    }
};

QTEST_GUILESS_MAIN(TestSessionRecords)
#include "test_auth_records.moc"
