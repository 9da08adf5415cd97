// Which top-level entries of an install belong to another recorded item.
#include "core/install/install_ownership.h"
#include "core/record/installed_record.h"
#include "engine_test_support.h"
#include "zip_fixture.h"

#include <QTemporaryDir>
#include <QTest>

using namespace mosswick;
using Item = InstalledRecord::Item;

// The first three slots call the parsing and comparing functions directly; the last goes through
// check() with real paths on disk. A slot whose name ends in _data fills the table for its
// namesake, which then runs once for each row.
class TestInstallOwnership : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recordedItems()
    {
        // Of the six keys two become items. A key needs a type, a whole number and a list:
        // "pack-x" and "stray" lack the number, "pack-2" lacks the list. "plugin--5" reads as type
        // plugin with id -5, and its empty list still makes an item.
        const auto record = InstalledRecord::decode(
            R"({"pack-1":["/p/A/a.txt",5],"pack-1-version":"1.0","plugin--5":[],"pack-x":["/p/B"],"stray":["/p/C"],"pack-2":"not a list"})",
            QStringLiteral("record"));
        const QList<Item> items = InstalledRecord::itemsOf(record);
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0).type, QStringLiteral("pack"));
        QCOMPARE(items.at(0).id, qint64(1));
        // The 5 inside the list is no string, so it is dropped and the path beside it stays.
        QCOMPARE(items.at(0).files, QStringList{QStringLiteral("/p/A/a.txt")});
        QCOMPARE(items.at(1).type, QStringLiteral("plugin"));
        QCOMPARE(items.at(1).id, qint64(-5));
    }

    void conflicts_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("otherFiles"); // files of pack 1
        QTest::addColumn<QStringList>("entries");    // top-level entries of pack 2's archive
        QTest::addColumn<QString>("conflict");       // the entry refused, or empty
        // The style travels through the table as an int, and conflicts() turns it back into a
        // PathStyle.
        const int posix = int(PathStyle::Posix);
        const int windows = int(PathStyle::Windows);
        // Below the target the recorded file reads Shared/a.txt, so its first part meets the
        // second entry. "Mine" alone would pass.
        QTest::newRow("shared folder") << posix << "/d/Data" << QStringList{"/d/Data/Shared/a.txt"} << QStringList{"Mine", "Shared"} << "Shared";
        QTest::newRow("shared file in the folder itself") << posix << "/d/Data/" << QStringList{"/d/Data/readme.txt"} << QStringList{"readme.txt"} << "readme.txt";
        QTest::newRow("distinct folders") << posix << "/d/Data" << QStringList{"/d/Data/Other/a.txt"} << QStringList{"Mine"} << "";
        // Names are compared whole: "Shared2" begins with "Shared" and yet is no conflict.
        QTest::newRow("a prefix of a name is another name") << posix << "/d/Data" << QStringList{"/d/Data/Shared2/a.txt"} << QStringList{"Shared"} << "";
        // "/d/DataOld" begins with the characters of "/d/Data", so the target has to match up to a
        // separator and not just as text.
        QTest::newRow("another target folder") << posix << "/d/Data" << QStringList{"/d/DataOld/Shared/a.txt", "/e/Shared/a.txt"} << QStringList{"Shared"} << "";
        QTest::newRow("POSIX names differ by case") << posix << "/d/Data" << QStringList{"/d/Data/shared/a.txt"} << QStringList{"Shared"} << "";
        // The conflict is reported as the archive spells it, "Shared", and not as the record does,
        // "SHARED". The recorded path also mixes both separators.
        QTest::newRow("Windows names ignore case") << windows << "C:\\CEP\\extensions" << QStringList{"C:\\cep\\Extensions\\SHARED/a.txt"} << QStringList{"Shared"} << "Shared";
        QTest::newRow("Windows separators") << windows << "C:\\CEP\\extensions\\" << QStringList{"C:\\CEP\\extensions\\Tool\\x\\y.js"} << QStringList{"Tool"} << "Tool";
    }
    void conflicts()
    {
        QFETCH(int, style);
        QFETCH(QString, target);
        QFETCH(QStringList, otherFiles);
        QFETCH(QStringList, entries);
        QFETCH(QString, conflict);
        const QList<Item> items{Item{QStringLiteral("pack"), 1, otherFiles}};
        const auto found = InstallOwnership::firstConflict(items, target, entries, QStringLiteral("pack"), 2, PathStyle(style));
        // No conflict is turned into a null string, which compares equal to the empty text in the
        // table.
        QCOMPARE(found ? found->entry : QString(), conflict);
        if (found) {
            QCOMPARE(found->type, QStringLiteral("pack"));
            QCOMPARE(found->id, qint64(1));
        }
        // The item's own entries are its to replace (an update).
        QVERIFY(!InstallOwnership::firstConflict(items, target, entries, QStringLiteral("pack"), 1, PathStyle(style)));
    }

    void archiveEntriesAndSentence()
    {
        QTemporaryDir dir;
        const QString zip = dir.filePath(QStringLiteral("b.zip"));
        QVERIFY(test::writeZip(zip, {{QStringLiteral("Shared/"), {}}, {QStringLiteral("Shared/b.txt"), "b"},
                                     {QStringLiteral("./top.txt"), "t"}, {QStringLiteral("../escape.txt"), "x"},
                                     {QStringLiteral("Other/x/y.txt"), "y"}}));
        const ZipArchive archive(zip);
        // Each top-level name comes once, in archive order: both Shared entries give one "Shared",
        // "./top.txt" loses its dot part, and the climbing entry gives nothing.
        QCOMPARE(InstallOwnership::topLevelEntries(archive, PathStyle::Posix),
                 (QStringList{QStringLiteral("Shared"), QStringLiteral("top.txt"), QStringLiteral("Other")}));

        const InstallOwnership::Conflict conflict{QStringLiteral("Shared"), QStringLiteral("pack"), 12};
        QCOMPARE(InstallOwnership::describe(conflict, QStringLiteral("Alpha Pack")),
                 QStringLiteral("\"Shared\" already belongs to the installed pack \"Alpha Pack\"."));
        // Without a name the sentence falls back on the id, unquoted.
        QCOMPARE(InstallOwnership::describe(conflict, QString()),
                 QStringLiteral("\"Shared\" already belongs to the installed pack 12."));
    }

    // The check reads and never writes: an absent record stays absent.
    void checkChangesNothing()
    {
        QTemporaryDir dir;
        const QString zip = dir.filePath(QStringLiteral("b.zip"));
        QVERIFY(test::writeZip(zip, {{QStringLiteral("Shared/b.txt"), "b"}}));
        const QString record = dir.filePath(QStringLiteral("installed_plugins.json"));
        // Neither the record nor the Data folder exists here, and the task has ended before the
        // record is looked for.
        test::awaitTask(InstallOwnership::check(zip, dir.filePath(QStringLiteral("Data")), record, QStringLiteral("pack"), 2, {}));
        QVERIFY(!QFile::exists(record));
    }
};

QTEST_GUILESS_MAIN(TestInstallOwnership)
#include "test_install_ownership.moc"
