// The stored catalogue: what it keeps, where, for whom, and what it refuses to read back.
#include "core/catalogue/catalogue_cache.h"
#include "core/catalogue/catalogue_entry.h"
#include "session_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace mosswick;
using json = nlohmann::ordered_json;

namespace {

// Builds the input for the write tests. It carries on purpose what must not reach the disk: signed
// links, a digest and an in-house pack, so their absence from the file proves they were dropped
// and not merely unset. Pack 202 has neither version nor banner, and its accented title checks
// that non-ASCII text survives the round trip.
Catalogue sample()
{
    Catalogue data;
    data.plugins << Plugin::fromJson({{"id", 101}, {"title", "Colour Match"}, {"version", "1.4.2"},
                                      {"linkDownload", "https://files.example/p.zip?signature=secret"}, {"sha256", "ab"}}, ItemKind::Plugin);
    // The version is a JSON number here, not text; the round trip expects it back as the string
    // "2.0", so its fraction must not be lost.
    data.packs << Pack::fromJson({{"id", 201}, {"title", "LUTs"}, {"version", 2.0}, {"bannerImage", "images/l.png"},
                                  {"linkDownload", "https://files.example/l.zip?signature=secret"}}, ItemKind::Pack);
    data.packs << Pack::fromJson({{"id", 202}, {"title", "Caf\u00e9"}}, ItemKind::Pack);
    data.inhousePacks << Pack::fromJson({{"id", 301}, {"title", "House"}}, ItemKind::Pack);
    return data;
}

// Made once and shared, because one test searches the stored bytes for this exact token; a token
// built anew there could differ in text.
const QString ann = test::userJwt(900);

// Dereferences the result unchecked, which holds as long as the default token carries a user id.
QString account()
{
    return *CatalogueCache::accountOf(ann);
}

} // namespace

// Each test goes through the static functions of CatalogueCache against one path in a temporary
// folder that lives as long as this object. Qt Test runs the slots in the order declared and feeds
// each `_data` slot's rows to the slot of the same name. The removal count is shared by the whole
// process, so tests take it afresh right before a write they expect to succeed.
class TestCatalogueCache : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // The `cache` folder does not exist at first: write() has to create it, while tests that place
    // a file by hand call mkpath themselves.
    QString file() const { return m_dir.path() + QStringLiteral("/cache/catalogue.json"); }

private Q_SLOTS:
    // Runs after each test and each data row, so none starts with another's file. It also counts
    // as a removal, which makes any count taken earlier stale.
    void cleanup() { CatalogueCache::remove(file()); }

    void keepsOnlyWhatCardsShow()
    {
        CatalogueCache::write(file(), account(), sample(), CatalogueCache::removals());
        const auto read = CatalogueCache::read(file(), account());
        QVERIFY(read);
        QCOMPARE(read->plugins.size(), 1);
        QCOMPARE(read->plugins.first().id, 101);
        QCOMPARE(read->plugins.first().title, QStringLiteral("Colour Match"));
        QCOMPARE(read->plugins.first().version, QStringLiteral("1.4.2"));
        QCOMPARE(read->packs.size(), 2);
        QCOMPARE(read->packs.first().version, QStringLiteral("2.0"));
        QCOMPARE(read->packs.first().bannerImage, QStringLiteral("images/l.png"));
        QCOMPARE(read->packs.at(1).title, QStringLiteral("Caf\u00e9"));
        // No link, digest, token or in-house list: nothing that would let another reader act.
        QVERIFY(read->inhousePacks.isEmpty());
        QCOMPARE(read->plugins.first().linkDownload, QString());
        QFile stored(file());
        QVERIFY(stored.open(QIODevice::ReadOnly));
        // Looks at the raw bytes, since a reader that skips a field would hide that the writer had
        // stored it.
        const QByteArray text = stored.readAll();
        for (const char *absent : {"signature", "files.example", "\"sha256\"", "House", "Ann", "ann@example.com"})
            QVERIFY2(!text.contains(absent), absent);
        QVERIFY(!text.contains(ann.toUtf8()));
#ifndef Q_OS_WIN
        // Qt reports the current user's rights as well as the owner's. The User read and write
        // bits are masked out so that the comparison is with owner read and write alone, mode
        // 0600.
        QCOMPARE(stored.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Only the group and other bits are tested: a folder with mode 0700 passes, one with 0750
        // fails.
        QCOMPARE(QFileInfo(QFileInfo(file()).path()).permissions()
                     & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                        | QFileDevice::WriteOther | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
#endif
        // A second write replaces the first whole, and leaves no temporary file behind.
        CatalogueCache::write(file(), account(), Catalogue{}, CatalogueCache::removals());
        // A stored catalogue without entries still reads as a catalogue, which is different from
        // the empty optional given for a missing or refused file.
        QVERIFY(CatalogueCache::read(file(), account())->isEmpty());
        // QDir::Hidden is needed to catch a leftover temporary file whose name starts with a dot.
        QCOMPARE(QDir(QFileInfo(file()).path()).entryList(QDir::Files | QDir::Hidden), QStringList({"catalogue.json"}));
    }

    // The catalogue's `size` is outside input: only a plausible byte count is kept, anything else
    // reads as 0 (unknown) and never costs the record or the catalogue.
    void sizeOfARecord_data()
    {
        // Holds raw JSON text, so that each value passes through the parser as outside input
        // would. A null QByteArray means the key is left out, unlike the text `null`.
        QTest::addColumn<QByteArray>("size");
        QTest::addColumn<qint64>("bytes");
        QTest::newRow("absent") << QByteArray() << qint64(0);
        QTest::newRow("null") << QByteArray("null") << qint64(0);
        QTest::newRow("normal") << QByteArray("125829120") << qint64(125829120);
        QTest::newRow("zero") << QByteArray("0") << qint64(0);
        QTest::newRow("text") << QByteArray("\"125829120\"") << qint64(0);
        QTest::newRow("fraction") << QByteArray("1.5") << qint64(0);
        QTest::newRow("true") << QByteArray("true") << qint64(0);
        QTest::newRow("object") << QByteArray("{\"bytes\":5}") << qint64(0);
        QTest::newRow("negative") << QByteArray("-4096") << qint64(0);
        // The bound is inclusive: 2^40 = 1099511627776 is kept, and one byte more reads as 0.
        QTest::newRow("largest kept") << QByteArray::number(qint64(1) << 40) << (qint64(1) << 40);
        QTest::newRow("beyond the bound") << QByteArray::number((qint64(1) << 40) + 1) << qint64(0);
        // This is 2^63, one more than qint64 can hold. It and the next row, 2^64 - 1, still fit an
        // unsigned 64-bit integer, so a plain cast to qint64 would turn them into a negative size,
        // the latter into -1.
        QTest::newRow("beyond 64 bits, signed") << QByteArray("9223372036854775808") << qint64(0);
        QTest::newRow("beyond 64 bits, unsigned") << QByteArray("18446744073709551615") << qint64(0);
        QTest::newRow("huge") << QByteArray("1e300") << qint64(0);
    }
    void sizeOfARecord()
    {
        QFETCH(QByteArray, size);
        QFETCH(qint64, bytes);
        const QByteArray object = size.isNull() ? QByteArray("{\"id\":3,\"title\":\"T\"}")
                                                : "{\"id\":3,\"title\":\"T\",\"size\":" + size + "}";
        const json map = json::parse(object.toStdString());
        QCOMPARE(Plugin::fromJson(map, ItemKind::Plugin).size, bytes);
        QCOMPARE(Pack::fromJson(map, ItemKind::Pack).size, bytes);
        // A bad size must leave the rest of the record intact.
        QCOMPARE(Pack::fromJson(map, ItemKind::Pack).title, QStringLiteral("T"));
    }

    // The stored catalogue keeps the sizes; a file written before sizes were kept still reads,
    // its sizes unknown.
    void sizesAreKeptAndOldFilesStillRead()
    {
        Catalogue data;
        data.plugins << Plugin::fromJson({{"id", 1}, {"title", "P"}, {"version", "1"}, {"size", 2048}}, ItemKind::Plugin);
        data.packs << Pack::fromJson(
            {{"id", 2}, {"title", "K"}, {"bannerImage", "b.png"}, {"size", 125829120}}, ItemKind::Pack);
        data.packs << Pack::fromJson({{"id", 3}, {"title", "No size"}}, ItemKind::Pack);
        CatalogueCache::write(file(), account(), data, CatalogueCache::removals());
        const auto read = CatalogueCache::read(file(), account());
        QVERIFY(read);
        QCOMPARE(read->plugins.first().size, 2048);
        QCOMPARE(read->packs.first().size, 125829120);
        QCOMPARE(read->packs.at(1).size, 0);

        // Written by hand with no `size` keys but with format 1, so it pins that files lacking
        // sizes are accepted under the current format number.
        const QByteArray before =
            "{\"format\":1,\"account\":\"" + account().toUtf8() +
            "\",\"plugins\":[{\"id\":1,\"title\":\"P\",\"version\":\"1\"}],"
            "\"packs\":[{\"id\":2,\"title\":\"K\",\"version\":\"2\",\"bannerImage\":\"b.png\"}]}";
        const auto old = CatalogueCache::parse(before, account());
        QVERIFY(old);
        QCOMPARE(old->plugins.first().title, QStringLiteral("P"));
        QCOMPARE(old->plugins.first().size, 0);
        QCOMPARE(old->packs.first().bannerImage, QStringLiteral("b.png"));
        QCOMPARE(old->packs.first().size, 0);
        // A stored size is outside input like any other: a bad one reads as unknown.
        QByteArray edited = before;
        // The pattern must match the text above exactly. If it did not, nothing would be replaced
        // and the check would pass on a missing size instead of on -5.
        edited.replace("\"version\":\"1\"", "\"version\":\"1\",\"size\":-5");
        QCOMPARE(CatalogueCache::parse(edited, account())->plugins.first().size, 0);
    }

    void accountOfToken_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("named");
        QTest::newRow("user id number") << test::userJwt(900) << true;
        QTest::newRow("expired token, same user") << test::userJwt(-100) << true;
        QTest::newRow("user id text") << test::userJwt(900, {{"id", "u-7"}}) << true;
        QTest::newRow("no user id") << test::userJwt(900, {{"name", "Ann"}}) << false;
        QTest::newRow("user id null") << test::userJwt(900, {{"id", nullptr}}) << false;
        QTest::newRow("user id object") << test::userJwt(900, {{"id", {{"a", 1}}}}) << false;
        QTest::newRow("not a token") << QStringLiteral("garbage") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void accountOfToken()
    {
        QFETCH(QString, token);
        QFETCH(bool, named);
        const auto key = CatalogueCache::accountOf(token);
        // Stops the test on a mismatch, so the key is dereferenced below only when it has a value.
        QCOMPARE(key.has_value(), named);
        if (named)
            QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(*key).hasMatch());
    }
    void accountsDiffer()
    {
        // The key follows the user id and not the expiry, so a renewed token still finds the same
        // user's catalogue.
        QCOMPARE(CatalogueCache::accountOf(test::userJwt(900)), CatalogueCache::accountOf(test::userJwt(-5)));
        QVERIFY(CatalogueCache::accountOf(test::userJwt(900)) != CatalogueCache::accountOf(test::userJwt(900, {{"id", 8}})));
        // The number 7 and the text "7" are the same account, as the server's ids are.
        QCOMPARE(CatalogueCache::accountOf(test::userJwt(900, {{"id", "7"}})), CatalogueCache::accountOf(test::userJwt(900)));
    }

    // Whatever lies in the file, a bad one reads as none and never raises.
    void refusedFiles_data()
    {
        QTest::addColumn<QByteArray>("text");
        const QByteArray acc = account().toUtf8();
        // A valid beginning shared by many rows, so that what follows it is the sole reason for
        // refusal.
        const QByteArray head = "{\"format\":1,\"account\":\"" + acc + "\",";
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("{\"format\":1,");
        QTest::newRow("array") << QByteArray("[]");
        // The other key has the right length and alphabet, so the refusal comes from the mismatch
        // and not from a malformed key.
        QTest::newRow("another account") << QByteArray("{\"format\":1,\"account\":\"" + QByteArray(64, 'a') + "\",\"plugins\":[],\"packs\":[]}");
        QTest::newRow("no account") << QByteArray("{\"format\":1,\"plugins\":[],\"packs\":[]}");
        QTest::newRow("another format") << QByteArray("{\"format\":2,\"account\":\"" + acc + "\",\"plugins\":[],\"packs\":[]}");
        QTest::newRow("packs missing") << head + "\"plugins\":[]}";
        QTest::newRow("plugins an object") << head + "\"plugins\":{},\"packs\":[]}";
        QTest::newRow("entry not an object") << head + "\"plugins\":[1],\"packs\":[]}";
        QTest::newRow("id as text") << head + "\"plugins\":[{\"id\":\"1\",\"title\":\"a\"}],\"packs\":[]}";
        QTest::newRow("title a number") << head + "\"plugins\":[{\"id\":1,\"title\":5}],\"packs\":[]}";
        QTest::newRow("title too long") << head + "\"plugins\":[{\"id\":1,\"title\":\"" + QByteArray(5000, 'x') + "\"}],\"packs\":[]}";
        QByteArray many = head + "\"plugins\":[";
        // The `<=` gives ids 0 to maxEntries, which is one entry more than allowed.
        for (int i = 0; i <= CatalogueCache::maxEntries; ++i)
            many += (i ? ",{\"id\":" : "{\"id\":") + QByteArray::number(i) + "}";
        QTest::newRow("too many entries") << many + "],\"packs\":[]}";
        // The brackets balance, so this is well-formed JSON and the depth is what gets it refused.
        QTest::newRow("deeply nested") << head + "\"plugins\":[{\"id\":1,\"x\":" + QByteArray(10000, '[') + QByteArray(10000, ']') + "}],\"packs\":[]}";
        // The padding alone is maxFileBytes long, so the text around it takes the file past the
        // limit.
        QTest::newRow("too large") << head + "\"plugins\":[],\"packs\":[],\"pad\":\"" + QByteArray(CatalogueCache::maxFileBytes, ' ') + "\"}";
    }
    void refusedFiles()
    {
        QFETCH(QByteArray, text);
        QDir().mkpath(QFileInfo(file()).path());
        QFile out(file());
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(text);
        // Flushes the text before read() opens the file; otherwise a row could be refused for
        // being cut short rather than for its own defect.
        out.close();
        QVERIFY(!CatalogueCache::read(file(), account()));
    }

    void missingOrLinkedFileReadsAsNone()
    {
        QVERIFY(!CatalogueCache::read(file(), account()));
#ifndef Q_OS_WIN
        // A link in its place (to a file another account wrote) is not followed.
        const QString elsewhere = m_dir.path() + QStringLiteral("/elsewhere.json");
        // The target is a valid catalogue for the same account, so read() would accept it if it
        // followed the link.
        CatalogueCache::write(elsewhere, account(), sample(), CatalogueCache::removals());
        QDir().mkpath(QFileInfo(file()).path());
        QVERIFY(QFile::link(elsewhere, file()));
        QVERIFY(!CatalogueCache::read(file(), account()));
#endif
    }

    // A removal (a sign-out) between the start of a load and its write wins.
    void removalBeatsALateWrite()
    {
        // Stands for a load that began before the sign-out. The removal below moves the count on,
        // even with no file there to delete, so the write carrying the old count is dropped.
        const quint64 seen = CatalogueCache::removals();
        CatalogueCache::remove(file());
        CatalogueCache::write(file(), account(), sample(), seen);
        QVERIFY(!QFile::exists(file()));
        // With a fresh count the write goes through: a removal blocks loads begun before it, not
        // later ones.
        CatalogueCache::write(file(), account(), sample(), CatalogueCache::removals());
        QVERIFY(QFile::exists(file()));
        CatalogueCache::remove(file());
        QVERIFY(!QFile::exists(file()));
    }
};

QTEST_GUILESS_MAIN(TestCatalogueCache)
#include "test_catalogue_cache.moc"
