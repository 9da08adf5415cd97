/*
 * Checks how an archive entry's name is turned into a path below the target folder, or refused.
 * Each row pairs one name with the result expected under POSIX rules and under Windows rules, and
 * both styles are passed explicitly, so one run covers both whatever the platform. Recognising a
 * directory entry by its name is checked apart from the table.
 */
#include "core/install/archive_entry_path.h"

#include <QTest>

using namespace mosswick;

namespace {
// Stands in for an empty result, so that a refusal stays distinct from the valid empty path that
// "./" gives.
const QString refused = QStringLiteral("<refused>");
}

class TestArchiveEntryPath : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs resolve() once per row; the column names and types must match its QFETCH lines.
    void resolve_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("posix");
        QTest::addColumn<QString>("windows");
        QTest::newRow("plain file") << "a.txt" << "a.txt" << "a.txt";
        QTest::newRow("nested") << "com.example.x/CSXS/manifest.xml" << "com.example.x/CSXS/manifest.xml"
                                << "com.example.x/CSXS/manifest.xml";
        QTest::newRow("directory entry") << "dir/" << "dir" << "dir";
        // The ".." cancels only "b": a, b, back to a, then c.txt gives "a/c.txt".
        QTest::newRow("dot segments inside") << "./a/./b/../c.txt" << "a/c.txt" << "a/c.txt";
        QTest::newRow("the folder itself") << "./" << "" << "";
        QTest::newRow("spaces and non-ASCII") << "Nguyễn Жанна/файл 1.txt" << "Nguyễn Жанна/файл 1.txt"
                                              << "Nguyễn Жанна/файл 1.txt";
        QTest::newRow("backslash separators") << "a\\b\\c.txt" << "a/b/c.txt" << "a/b/c.txt";
        QTest::newRow("parent climb") << "../evil.txt" << refused << refused;
        // The first ".." uses up "a"; the second would leave the folder.
        QTest::newRow("deep climb") << "a/../../evil.txt" << refused << refused;
        QTest::newRow("climb after dots") << "a/./.././../evil.txt" << refused << refused;
        QTest::newRow("backslash climb") << "..\\..\\evil.txt" << refused << refused;
        QTest::newRow("mixed separators climb") << "a\\../..\\evil.txt" << refused << refused;
        QTest::newRow("absolute POSIX") << "/etc/passwd" << refused << refused;
        // A leading drive letter is refused in both styles, unlike the later colon in
        // "file.txt:hidden".
        QTest::newRow("drive relative") << "C:x.txt" << refused << refused;
        QTest::newRow("drive absolute") << "C:\\x.txt" << refused << refused;
        QTest::newRow("drive with slash") << "d:/x.txt" << refused << refused;
        QTest::newRow("UNC") << "\\\\server\\share\\x.txt" << refused << refused;
        QTest::newRow("UNC with slashes") << "//server/share/x.txt" << refused << refused;
        QTest::newRow("rooted backslash") << "\\Windows\\x.txt" << refused << refused;
        // Windows reserves device names, even with an extension; on POSIX they are ordinary files.
        QTest::newRow("device name") << "CON" << "CON" << refused;
        QTest::newRow("device name with extension") << "dir/nul.txt" << "dir/nul.txt" << refused;
        QTest::newRow("numbered device") << "COM1" << "COM1" << refused;
        QTest::newRow("printer device") << "a/LPT9.log" << "a/LPT9.log" << refused;
        QTest::newRow("not a device") << "CONSOLE.txt" << "CONSOLE.txt" << "CONSOLE.txt";
        QTest::newRow("stream name") << "file.txt:hidden" << "file.txt:hidden" << refused;
        // Windows drops trailing dots and blanks, so "a." could land in "a".
        QTest::newRow("trailing dot") << "a./b" << "a./b" << refused;
        QTest::newRow("trailing blank") << "a /b" << "a /b" << refused;
    }
    void resolve()
    {
        QFETCH(QString, name);
        QFETCH(QString, posix);
        QFETCH(QString, windows);
        QCOMPARE(resolveEntryPath(name, PathStyle::Posix).value_or(refused), posix);
        QCOMPARE(resolveEntryPath(name, PathStyle::Windows).value_or(refused), windows);
    }

    // Resolving turns "dir/" into "dir", so only the raw name still shows a directory.
    void directoryNames()
    {
        QVERIFY(isDirectoryEntryName(QStringLiteral("a/")));
        QVERIFY(isDirectoryEntryName(QStringLiteral("a\\")));
        QVERIFY(!isDirectoryEntryName(QStringLiteral("a")));
    }
};

QTEST_GUILESS_MAIN(TestArchiveEntryPath)
#include "test_archive_entry_path.moc"
