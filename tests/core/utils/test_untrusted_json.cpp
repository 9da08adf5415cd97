// The one parser of outside JSON: depth, member and size limits, and what passes them.
#include "core/utils/untrusted_json.h"

#include <QTest>

using namespace mosswick;

namespace {
// The brackets of the inner text add to the depth: nested(63, "[1]") is 64 levels deep, not 63.
QByteArray nested(int depth, const QByteArray &inner = {})
{
    return QByteArray(depth, '[') + inner + QByteArray(depth, ']');
}

// The names k0, k1 and so on are all different, so the number of members is the same whether or
// not repeated names are merged. objectOf(2) gives {"k0":0,"k1":0}.
QByteArray objectOf(int members)
{
    QByteArray text = "{";
    for (int i = 0; i < members; ++i)
        text += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":0";
    return text + "}";
}
} // namespace

class TestUntrustedJson : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("problem"); // empty: parsed

        QTest::newRow("object") << QByteArray(R"({"a":[1,{"b":null}]})") << "";
        QTest::newRow("scalar") << QByteArray("2.0") << "";
        QTest::newRow("64 deep") << nested(64) << "";
        QTest::newRow("65 deep") << nested(65) << "nested deeper than 64 levels";
        QTest::newRow("20,000 deep") << nested(20000) << "nested deeper than 64 levels";
        // This text is also broken JSON, yet the depth must be the reported problem, so the limit
        // has to act before a syntax error or the missing end is noticed.
        QTest::newRow("20,000 open, never closed") << QByteArray(20000, '{') << "nested deeper than 64 levels";
        // Complete JSON with 65 objects inside each other, which shows that braces count towards
        // the same limit as square brackets.
        QTest::newRow("deep objects") << QByteArray(R"({"a":)").repeated(65) + "1" + QByteArray(65, '}')
                                      << "nested deeper than 64 levels";
        QTest::newRow("brackets in strings do not count") << "[\"" + QByteArray(100, '[') + "\"]" << "";
        // The inner JSON is "\"[[[". If the escaped quote ended the string, the three brackets
        // would count and give 67 levels instead of the allowed 64.
        QTest::newRow("escaped quote keeps the string open") << nested(64, "\"\\\"[[[\"") << "";
        // The inner JSON is ["\\"], a string of one backslash in an array of its own. That makes
        // 63 + 1 = 64 levels, just within the limit; the next row has one more.
        QTest::newRow("escaped backslash ends it") << nested(63, "[\"\\\\\"]") << "";
        QTest::newRow("escaped backslash, then too deep") << nested(64, "[\"\\\\\"]") << "nested deeper than 64 levels";
        QTest::newRow("10,000 members") << objectOf(10000) << "";
        QTest::newRow("10,001 members") << objectOf(10001) << "an object of more than 10000 members";
        // 20,000 commas are twice the member limit, but they separate array elements, so the text
        // must pass.
        QTest::newRow("commas of an array do not count") << "[" + QByteArray("0,").repeated(20000) + "0]" << "";
        QTest::newRow("closing without opening") << QByteArray("]") << "a closing bracket without its opening one";
        QTest::newRow("not JSON") << QByteArray("<html>") << "syntax error";
        QTest::newRow("torn") << QByteArray(R"({"a":)") << "syntax error";
        QTest::newRow("empty") << QByteArray() << "syntax error";
    }
    void parse()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, problem);
        QString why;
        const auto document = parseUntrustedJson(text, &why);
        if (problem.isEmpty()) {
            QVERIFY2(!document.is_discarded(), qPrintable(why));
            // The reference keeps members in the order of the text, so a parser that sorted them
            // would fail here: with 10,000 members, k10 would move ahead of k2.
            QCOMPARE(document.dump(), nlohmann::ordered_json::parse(text.toStdString()).dump());
        } else {
            QVERIFY(document.is_discarded());
            QVERIFY2(why.contains(problem), qPrintable(why));
        }
        // The text form gives the same answer.
        QCOMPARE(parseUntrustedJson(QString::fromUtf8(text)).is_discarded(), document.is_discarded());
    }

    void tooLongIsRefusedUnread()
    {
        // A valid document one byte over the ceiling: refused before the parser sees it.
        std::string text(maxUntrustedJsonBytes + 1, ' ');
        // JSON allows spaces after the value, so a 1 followed by spaces is well formed and its
        // length is the only ground for refusal.
        text.front() = '1';
        QString why;
        QVERIFY(parseUntrustedJson(text, &why).is_discarded());
        QCOMPARE(why, QStringLiteral("longer than %1 bytes").arg(maxUntrustedJsonBytes));
    }
};

QTEST_GUILESS_MAIN(TestUntrustedJson)
#include "test_untrusted_json.moc"
