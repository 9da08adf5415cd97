/*
 * Runs the record of installed items through saves, checks, removals and putting back, on real
 * files whose bytes are compared afterwards. The record is one JSON object: an item's file list
 * stands under its type and id, as in plugin-12, and its version under the same key with -version
 * added. The order of the keys matters and is compared too. The test methods share one temporary
 * root, which init clears, so each method and data row starts without a record. The operations are
 * tasks, and a result is looked at only after its task was awaited.
 */
#include "config/config_rules.h"
#include "core/errors.h"
#include "engine_test_support.h"
#include "core/record/installed_record.h"
#include "console_capture.h"

#include <QTemporaryDir>
#include <QTest>

using namespace mosswick;
using namespace mosswick::test;

class TestInstalledRecord : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;
    QString m_record;
    QString m_bundle;

    // The version is the one on offer; checkUpdate compares it with the recorded one. Both paths
    // come from the members, so init must have run.
    RecordCheck checker(const QString &version, const QString &type, qint64 id) const
    {
        return RecordCheck(version, type, id, m_record, m_bundle);
    }

    // Waits for the task to end, so the caller can read the file on the next line.
    void save(qint64 id, const QString &type, const QStringList &files, const QString &version)
    {
        awaitTask(saveInstallInfo(id, type, files, version, m_record));
    }

private Q_SLOTS:
    // Qt Test calls this before each test method and each data row, while m_root lives as long as
    // the test object; without the removals a row would find the record or bundle folder of the
    // one before. The record's own folder is not made here, so a save has to cope with its
    // absence.
    void init()
    {
        QVERIFY(m_root.isValid());
        m_record = m_root.filePath(QStringLiteral("appdata/TallowMere/installed_plugins.json"));
        m_bundle = m_root.filePath(QStringLiteral("Program Files (x86)/CEP/extensions/com.quennet.Tallowford"));
        QDir(m_root.filePath(QStringLiteral("appdata"))).removeRecursively();
        QDir(m_root.filePath(QStringLiteral("Program Files (x86)"))).removeRecursively();
    }

    void firstCheckCreatesEmptyRecord()
    {
        // The answer is no, yet the check leaves a file behind: a missing record is created as an
        // empty object.
        QVERIFY(!awaitTask(checker(QStringLiteral("1.0"), QStringLiteral("plugin"), 3).checkInstalled()));
        QCOMPARE(contentOf(m_record), QByteArray("{}"));
        // An item without a recorded version counts as due for an update.
        QVERIFY(awaitTask(checker(QStringLiteral("1.0"), QStringLiteral("plugin"), 3).checkUpdate()));
    }

    void saveWritesCompactJsonInInsertionOrder()
    {
        // Id 12 is saved before id 3, so neither sorting by id nor by key would give the expected
        // text. The ü must come out as UTF-8 and not as an escape, while each backslash is
        // doubled.
        save(12, QStringLiteral("plugin"), {QStringLiteral("C:\\ext\\com.a/index.html"), QStringLiteral("C:\\ext\\com.a/ü.js")},
             QStringLiteral("2.1"));
        // A null version is still written, as an empty text, so the item keeps both of its keys.
        save(3, QStringLiteral("pack"), {QStringLiteral("C:\\d\\TallowMereData\\P/a.png")}, QString());
        QCOMPARE(QString::fromUtf8(contentOf(m_record)),
                 QStringLiteral("{\"plugin-12\":[\"C:\\\\ext\\\\com.a/index.html\",\"C:\\\\ext\\\\com.a/ü.js\"],"
                                "\"plugin-12-version\":\"2.1\",\"pack-3\":[\"C:\\\\d\\\\TallowMereData\\\\P/a.png\"],"
                                "\"pack-3-version\":\"\"}"));
        // Re-installing replaces the values where they stand.
        save(12, QStringLiteral("plugin"), {QStringLiteral("C:\\ext\\com.a/new.html")}, QStringLiteral("2.2"));
        QCOMPARE(QString::fromUtf8(contentOf(m_record)),
                 QStringLiteral("{\"plugin-12\":[\"C:\\\\ext\\\\com.a/new.html\"],\"plugin-12-version\":\"2.2\","
                                "\"pack-3\":[\"C:\\\\d\\\\TallowMereData\\\\P/a.png\"],\"pack-3-version\":\"\"}"));
    }

    void checksFollowTheRecord()
    {
        // The keys of ids 11 and 10 begin with plugin-1, so removing id 1 would take them along if
        // keys were matched by their beginning.
        save(1, QStringLiteral("plugin"), {QStringLiteral("a")}, QStringLiteral("1.0"));
        save(11, QStringLiteral("plugin"), {QStringLiteral("b")}, QStringLiteral("1.0"));
        save(10, QStringLiteral("plugin"), {QStringLiteral("c")}, QStringLiteral("1.0"));
        QVERIFY(awaitTask(checker(QStringLiteral("1.0"), QStringLiteral("plugin"), 1).checkInstalled()));
        // The same id under another type is another item.
        QVERIFY(!awaitTask(checker(QStringLiteral("1.0"), QStringLiteral("pack"), 1).checkInstalled()));
        QVERIFY(!awaitTask(checker(QStringLiteral("1.0"), QStringLiteral("plugin"), 2).checkInstalled()));
        QVERIFY(!awaitTask(checker(QStringLiteral("1.0"), QStringLiteral("plugin"), 1).checkUpdate()));

        awaitTask(deleteInstalledInfo(m_record, QStringLiteral("plugin"), 1));
        QCOMPARE(QString::fromUtf8(contentOf(m_record)),
                 QStringLiteral("{\"plugin-11\":[\"b\"],\"plugin-11-version\":\"1.0\",\"plugin-10\":[\"c\"],"
                                "\"plugin-10-version\":\"1.0\"}"));
        // The type and id passed here decide, not those the checker was built with: the checker
        // for id 1 finds id 10 below.
        QVERIFY(!awaitTask(checker(QStringLiteral("1.0"), QStringLiteral("plugin"), 1).checkInstalledJson(QStringLiteral("plugin"), 1)));
        QVERIFY(awaitTask(checker(QStringLiteral("1.0"), QStringLiteral("plugin"), 1).checkInstalledJson(QStringLiteral("plugin"), 10)));
    }

    void versionsCompareAsText_data()
    {
        QTest::addColumn<QString>("recorded");
        QTest::addColumn<QString>("catalogue");
        QTest::addColumn<bool>("update");
        QTest::newRow("same") << "1.0" << "1.0" << false;
        QTest::newRow("more digits") << "1.0" << "1.0.0" << true;
        // Any difference between the texts is an update, even a lower number: 2.0 recorded and 1.9
        // offered gives true. No version order is worked out.
        QTest::newRow("lower on the server") << "2.0" << "1.9" << true;
        QTest::newRow("case") << "1.0-Beta" << "1.0-beta" << true;
        QTest::newRow("empty both") << "" << "" << false;
    }

    void versionsCompareAsText()
    {
        QFETCH(QString, recorded);
        QFETCH(QString, catalogue);
        QFETCH(bool, update);
        save(5, QStringLiteral("pack"), {QStringLiteral("f")}, recorded);
        QCOMPARE(awaitTask(checker(catalogue, QStringLiteral("pack"), 5).checkUpdate()), update);
    }

    void bundleFolderCountsForPluginsOnly()
    {
        // No record entry exists for id 7, so the folder alone makes the plugin count as
        // installed. It tells nothing of a version, which is why checkUpdate still says yes.
        QVERIFY(QDir().mkpath(m_bundle));
        QVERIFY(awaitTask(checker(QStringLiteral("1.0"), QStringLiteral("plugin"), 7).checkInstalled()));
        QVERIFY(awaitTask(checker(QStringLiteral("1.0"), QStringLiteral("plugin"), 7).checkUpdate()));
        QVERIFY(!awaitTask(checker(QStringLiteral("1.0"), QStringLiteral("pack"), 7).checkInstalled()));
        // For this type even a saved entry is not enough to count as installed, unlike for plugin
        // above.
        save(7, QStringLiteral("theme"), {QStringLiteral("f")}, QStringLiteral("1.0"));
        QVERIFY(!awaitTask(checker(QStringLiteral("1.0"), QStringLiteral("theme"), 7).checkInstalled()));
    }

    void bundleFolderByStyle()
    {
        // With no variable set the usual Windows folder is the fallback.
        QCOMPARE(config_rules::pluginBundleFolder({}, PathStyle::Windows),
                 QStringLiteral("C:\\Program Files (x86)\\Common Files\\Adobe\\CEP\\extensions\\com.quennet.Tallowford"));
        // The variable replaces the leading folder only, and the path style picks the separator
        // for the rest.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("ProgramFiles(x86)"), QStringLiteral("/srv/pf86"));
        QCOMPARE(config_rules::pluginBundleFolder(environment, PathStyle::Posix),
                 QStringLiteral("/srv/pf86/Common Files/Adobe/CEP/extensions/com.quennet.Tallowford"));
    }

    // A record that is not a JSON object stops saves and checks with a clear error and is left as
    // it was; removing entries only reports it.
    void foreignRecordIsLeftAlone_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("array") << QByteArray("[\"plugin-1\"]");
        QTest::newRow("text") << QByteArray("\"plugin-1\"");
        QTest::newRow("torn") << QByteArray("{\"plugin-1\":[\"a\"");
        QTest::newRow("null") << QByteArray("null");
        // This one is a well-formed object, so it is the depth that has to be refused, by an error
        // and not by running out of stack.
        QTest::newRow("nested 20,000 deep") << "{\"plugin-1\":" + QByteArray(20000, '[') + QByteArray(20000, ']') + "}";
    }

    void foreignRecordIsLeftAlone()
    {
        QFETCH(QByteArray, content);
        QVERIFY(writeFile(m_record, content));
        // The message has to name the record's path, so that a user can find the file in question.
        const QString failure = failureOf<FormatError>(
            saveInstallInfo(1, QStringLiteral("plugin"), {QStringLiteral("a")}, QStringLiteral("1"), m_record));
        QVERIFY2(failure.startsWith(QStringLiteral("The installed-items record ") + m_record), qPrintable(failure));
        // A text beginning with "no failure" would mean that the check ended without a
        // FormatError.
        QVERIFY(!failureOf<FormatError>(checker(QStringLiteral("1"), QStringLiteral("pack"), 1).checkUpdate())
                     .startsWith(QLatin1String("no failure")));
        QVERIFY(!failureOf<FormatError>(checker(QStringLiteral("1"), QStringLiteral("pack"), 1).checkInstalled())
                     .startsWith(QLatin1String("no failure")));
        // The capture has to stand before the removal starts, since the removal prints its error
        // instead of throwing it.
        ConsoleCapture console(ConsoleCapture::Quiet);
        awaitTask(deleteInstalledInfo(m_record, QStringLiteral("plugin"), 1));
        QVERIFY(console.text().startsWith(QLatin1String("Error deleting installed info: The installed-items record")));
        QCOMPARE(contentOf(m_record), content);
        // The record must be alone in its folder: a refused save leaves no half-written file
        // beside it.
        QCOMPARE(entriesOf(QFileInfo(m_record).path()), QStringList{QStringLiteral("installed_plugins.json")});
    }

    void deletingWithoutRecordCreatesNothing()
    {
        // Unlike a check, a removal does not create a missing record, and it does not fail either.
        awaitTask(deleteInstalledInfo(m_record, QStringLiteral("plugin"), 1));
        QVERIFY(!QFileInfo::exists(m_record));
    }

    // Overlapping cycles, as twenty cards finishing together, lose nothing.
    void overlappingCyclesLoseNothing()
    {
        // The tasks are started in one loop and awaited in another, so the cycles of reading,
        // changing and writing the one file overlap. Two that read the same state would otherwise
        // overwrite each other's entry.
        std::vector<QCoro::Task<>> running;
        for (int id = 1; id <= 20; ++id)
            running.push_back(saveInstallInfo(id, QStringLiteral("plugin"), {QStringLiteral("f%1").arg(id)},
                                           QStringLiteral("1.%1").arg(id), m_record));
        for (auto &task : running)
            awaitTask(std::move(task));
        // The awaited tasks were moved out, so the emptied shells go before the list is used
        // again.
        running.clear();
        for (int id = 1; id <= 20; ++id) {
            // Odd ids lose their plugin while even ids add a pack: id 3 removes plugin-3, id 4
            // adds pack-104. Removals and saves thus have to wait for each other too.
            if (id % 2)
                running.push_back(deleteInstalledInfo(m_record, QStringLiteral("plugin"), id));
            else
                running.push_back(saveInstallInfo(id + 100, QStringLiteral("pack"), {QStringLiteral("p")}, QString(), m_record));
        }
        for (auto &task : running)
            awaitTask(std::move(task));

        const InstalledRecord::Json record = InstalledRecord::decode(contentOf(m_record), m_record);
        // Ten plugins stay and ten packs are added, each with a list and a version: 20 items of 2
        // keys make 40.
        QCOMPARE(int(record.size()), 40);
        for (int id = 1; id <= 20; ++id) {
            const bool present = id % 2 == 0;
            QCOMPARE(record.contains(QStringLiteral("plugin-%1").arg(id).toStdString()), present);
            QCOMPARE(record.contains(QStringLiteral("plugin-%1-version").arg(id).toStdString()), present);
            QCOMPARE(record.contains(QStringLiteral("pack-%1").arg(id + 100).toStdString()), present);
        }
    }

    // A taken item goes back where it stood, as it was recorded (entries that are not text
    // included); when what followed it is gone meanwhile, last; never over a newer record of it.
    void takenItemGoesBackWhereItStood_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("meanwhileRemoved");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("between others")
            << QByteArray(R"({"pack-1":["a"],"pack-1-version":"1","pack-2":["b",7],"pack-2-version":"2","plugin-3":[],"plugin-3-version":""})")
            << QByteArray()
            << QByteArray(R"({"pack-1":["a"],"pack-1-version":"1","pack-2":["b",7],"pack-2-version":"2","plugin-3":[],"plugin-3-version":""})");
        QTest::newRow("last") << QByteArray(R"({"pack-1":["a"],"pack-2":["b"],"pack-2-version":"2"})") << QByteArray()
                              << QByteArray(R"({"pack-1":["a"],"pack-2":["b"],"pack-2-version":"2"})");
        QTest::newRow("without a version") << QByteArray(R"({"pack-2":["b"],"pack-1":["a"]})") << QByteArray()
                                           << QByteArray(R"({"pack-2":["b"],"pack-1":["a"]})");
        // With pack-2 taken and plugin-3 removed, only pack-1 is left. The place before plugin-3
        // can no longer be found, so pack-2 goes to the end, although it stood first.
        QTest::newRow("what followed is gone")
            << QByteArray(R"({"pack-2":["b"],"pack-2-version":"2","plugin-3":[],"plugin-3-version":"","pack-1":["a"]})")
            << QByteArray("plugin-3")
            << QByteArray(R"({"pack-1":["a"],"pack-2":["b"],"pack-2-version":"2"})");
    }
    void takenItemGoesBackWhereItStood()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, meanwhileRemoved);
        QFETCH(QByteArray, after);
        writeFile(m_record, before);
        // Takes the item out of the file and hands it over; the result is empty when there was no
        // such item, as the last check below shows.
        const std::optional<InstalledRecord::TakenItem> taken
            = awaitTask(InstalledRecord::take(m_record, QStringLiteral("pack"), 2));
        QVERIFY(taken);
        QVERIFY(!InstalledRecord::containsItem(InstalledRecord::decode(contentOf(m_record), m_record), QStringLiteral("pack"), 2));
        if (!meanwhileRemoved.isEmpty()) {
            // "plugin-3" is split into the type plugin and the id 3.
            const QStringList parts = QString::fromLatin1(meanwhileRemoved).split(QLatin1Char('-'));
            awaitTask(InstalledRecord::remove(m_record, parts[0], parts[1].toLongLong()));
        }
        QVERIFY(awaitTask(InstalledRecord::putBack(m_record, QStringLiteral("pack"), 2, *taken)));
        // Compared byte for byte, so place, key order and the number 7 in the list all have to
        // return.
        QCOMPARE(contentOf(m_record), after);
        // Recorded again meanwhile: the newer record stays.
        awaitTask(InstalledRecord::take(m_record, QStringLiteral("pack"), 2));
        awaitTask(saveInstallInfo(2, QStringLiteral("pack"), {QStringLiteral("new")}, QStringLiteral("3"), m_record));
        const QByteArray newer = contentOf(m_record);
        // The same taken item is offered a second time; false tells that a record of it was
        // already there and nothing was written.
        QVERIFY(!awaitTask(InstalledRecord::putBack(m_record, QStringLiteral("pack"), 2, *taken)));
        QCOMPARE(contentOf(m_record), newer);
        // Nothing to take: the file stays as it is.
        QVERIFY(!awaitTask(InstalledRecord::take(m_record, QStringLiteral("pack"), 99)));
        QCOMPARE(contentOf(m_record), newer);
    }
};

QTEST_GUILESS_MAIN(TestInstalledRecord)
#include "test_record.moc"
