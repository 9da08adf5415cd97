/*
 * Checks what an uninstall may remove, first as rules on path text and then as whole uninstalls on
 * a real folder tree. The rule tests feed table rows to the path functions with the path style
 * given explicitly, so Windows rules can be checked on another platform. The whole uninstalls
 * write files under m_root, run the uninstaller to its end and compare the remaining files and the
 * printed text. initTestCase must come first, because it points the program's folders into m_root
 * and names the executable used as the helper. The tests share that tree and those settings, so a
 * test that changes either has to restore it.
 */
#include "config/config_rules.h"
#include "core/install/removal_scope.h"
#include "core/install/uac_service.h"
#include "engine_test_support.h"
#include "core/uninstall/delete_file.h"
#include "core/uninstall/uninstall_path_rules.h"
#include "console_capture.h"

#include <QTemporaryDir>
#include <QTest>

using namespace mosswick;
using namespace mosswick::test;

using OptionalPath = std::optional<QString>;
// Lets a table column carry an optional path through Qt's type system. Rows have to write
// OptionalPath() or OptionalPath(text) in full, since Qt Test checks that a value has exactly the
// column's type.
Q_DECLARE_METATYPE(OptionalPath)

class TestUninstallation : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;

    // The argument has to be relative: QTemporaryDir::filePath answers an empty string for an
    // absolute path. It joins text and creates nothing.
    QString path(const QString &relative) const { return m_root.filePath(relative); }

    // Waits for the task and returns what it printed, not its answer. Tests that compare the
    // answer call deleteInstalledFiles themselves.
    QString uninstall(const QStringList &files, const QString &type, const QString &packsFolder = QString())
    {
        // Has to exist before the task starts, because the text returned below is read from this
        // capture.
        ConsoleCapture console(ConsoleCapture::Quiet);
        awaitTask(Uninstaller::deleteInstalledFiles(files, type, packsFolder));
        return console.text();
    }

private Q_SLOTS:
    // Qt Test runs this once before the other slots, and a failed check here keeps them from
    // running on a half-prepared setup.
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        qputenv("XDG_STATE_HOME", path(QStringLiteral("state")).toLocal8Bit());
        // The plugin tests build their extension and MediaCore paths below this folder. If the two
        // disagreed, their recorded files would lie outside the plugin folders and be ignored.
        qputenv("ProgramFiles", path(QStringLiteral("Program Files")).toLocal8Bit());
        // A process-wide setting: declinedPromptIsAnswered replaces it for one run and puts this
        // value back.
        UacService::setExecutablePath(QStringLiteral(MOSSWICK_EXECUTABLE));
    }

    // Only inside the configured packs folder, whatever the path's text says.
    void packRoot_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<OptionalPath>("expected");
        const QString data = QStringLiteral("C:\\Users\\ann\\AppData\\Roaming\\TallowMereData");
        // The piece right after the packs folder is the answer, so PackA\img/a.png gives PackA.
        // The second path lies elsewhere but does not change that, because this function goes by
        // the first path; packPathsElsewhereAreRefused covers refusing such a list.
        QTest::newRow("pack folder") << QStringList{data + "\\PackA\\img/a.png", "C:\\elsewhere\\b"}
                                     << OptionalPath(data + "\\PackA");
        // The same kind of list the other way round: the second path alone would give PackA, but
        // the first lies outside, so there is no answer.
        QTest::newRow("first path decides") << QStringList{"C:\\tmp\\x.png", data + "\\PackA\\a.png"} << OptionalPath();
        // The packs folder has no piece below it to name a pack. Answering the folder itself would
        // put all packs up for removal.
        QTest::newRow("nothing below") << QStringList{data} << OptionalPath();
        QTest::newRow("doubled separator") << QStringList{data + "\\\\PackA\\a.png"} << OptionalPath(data + "\\PackA");
        QTest::newRow("parent") << QStringList{data + "\\..\\a.png"} << OptionalPath();
        // Dot pieces are folded before the pack is read off: PackB\..\PackA\a.png becomes
        // PackA\a.png, so PackB is not the answer.
        QTest::newRow("climbs back in") << QStringList{data + "\\PackB\\..\\PackA\\a.png"} << OptionalPath(data + "\\PackA");
        // TallowMereDataOld begins with the configured text, so a plain prefix comparison would
        // accept it. The match has to end at a separator.
        QTest::newRow("other folder") << QStringList{data + "Old\\PackA\\a.png"} << OptionalPath();
        // Case and slash direction do not matter for the match. The answer takes the folder part
        // from the configuration and the pack name from the path.
        QTest::newRow("any case, the configured spelling")
            << QStringList{"c:/users/ANN/appdata/roaming/tallowmeredata/PackA/a.png"} << OptionalPath(data + "\\PackA");
        QTest::newRow("another TallowMereData")
            << QStringList{"D:\\Backup\\TallowMereData\\PackA\\a.png"} << OptionalPath();
        QTest::newRow("TallowMereData further down")
            << QStringList{"C:\\Windows\\System32\\TallowMereData\\PackA\\a.png"} << OptionalPath();
        QTest::newRow("relative") << QStringList{"TallowMereData\\PackA\\a.png"} << OptionalPath();
        // Without a separator after the colon, Windows reads the path from the current folder of
        // drive C, so the text does not say where it points.
        QTest::newRow("drive-relative") << QStringList{"C:Users\\ann\\AppData\\Roaming\\TallowMereData\\PackA\\a.png"}
                                        << OptionalPath();
        // Windows drops trailing dots and blanks from a name. The piece ". ." would shrink to
        // nothing and could mean the packs folder itself.
        QTest::newRow("dots Windows trims") << QStringList{data + "\\. .\\a.png"} << OptionalPath();
        QTest::newRow("no paths") << QStringList{} << OptionalPath();
        // The answer need not be a folder: a file directly in the packs folder is answered as
        // itself.
        QTest::newRow("file directly below") << QStringList{data + "\\a.png"} << OptionalPath(data + "\\a.png");
    }

    // The folder text must stay the same as in packRoot_data, because the rows build their paths
    // and expected answers from it.
    void packRoot()
    {
        QFETCH(QStringList, paths);
        QFETCH(OptionalPath, expected);
        const QString data = QStringLiteral("C:\\Users\\ann\\AppData\\Roaming\\TallowMereData");
        QCOMPARE(findPackageRootDirectory(paths, data, PathStyle::Windows), expected);
    }

    void extensionFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<OptionalPath>("expected");
        const QString ext = QStringLiteral("C:\\Program Files (x86)\\Common Files\\Adobe\\CEP\\extensions");
        QTest::newRow("nested file") << ext + "\\com.a\\CSXS\\manifest.xml" << OptionalPath(ext + "\\com.a");
        // Matching ignores the slash direction, and the answer comes back with backslashes in the
        // configured spelling.
        QTest::newRow("forward slashes") << "C:/Program Files (x86)/Common Files/Adobe/CEP/extensions/com.a/x.js"
                                         << OptionalPath(ext + "\\com.a");
        // The container's own name keeps the case of the path, com.B, while the part before it
        // takes the configured spelling.
        QTest::newRow("any case") << "c:\\program files (x86)\\common files\\adobe\\cep\\EXTENSIONS\\com.B\\x.js"
                                  << OptionalPath(ext + "\\com.B");
        // As with packs, a file directly inside is answered as itself.
        // pluginFoldersGoThroughTheHelper shows that such a file then stays on disk.
        QTest::newRow("file directly inside") << ext + "\\readme.txt" << OptionalPath(ext + "\\readme.txt");
        QTest::newRow("folded back in") << ext + "\\com.a\\..\\com.b\\x.js" << OptionalPath(ext + "\\com.b");
        // The empty piece between the two separators is skipped, which leaves x.js as the first
        // name below the folder.
        QTest::newRow("empty name") << ext + "\\\\x.js" << OptionalPath(ext + "\\x.js");
        QTest::newRow("folder itself") << ext << OptionalPath();
        QTest::newRow("parent of the folder") << ext + "\\.." << OptionalPath();
        // The first climb cancels com.a and the next two leave extensions and CEP, so the folded
        // path ends outside the folder.
        QTest::newRow("climbs out") << ext + "\\com.a\\..\\..\\..\\Windows" << OptionalPath();
        QTest::newRow("dots Windows trims") << ext + "\\com.a\\. .\\x" << OptionalPath();
        // Ends in the same folder names in another place. The whole configured path has to match,
        // not its last pieces.
        QTest::newRow("other CEP folder") << "C:\\PF\\cep\\Extensions\\com.B\\x.js" << OptionalPath();
        QTest::newRow("next door") << ext + "-old\\com.a\\x.js" << OptionalPath();
        QTest::newRow("relative") << "CEP\\extensions\\com.a\\x.js" << OptionalPath();
        QTest::newRow("drive-relative") << "C:Program Files (x86)\\Common Files\\Adobe\\CEP\\extensions\\com.a"
                                        << OptionalPath();
    }

    void extensionFolder()
    {
        QFETCH(QString, path);
        QFETCH(OptionalPath, expected);
        const QString ext = QStringLiteral("C:\\Program Files (x86)\\Common Files\\Adobe\\CEP\\extensions");
        QCOMPARE(getCEPContainerPath(path, ext, PathStyle::Windows), expected);
    }

    // The lexical rules both the main instance and the helper apply, in both styles.
    void removalArea_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("path");
        // The numbers must agree with the values of RemovalArea, because the test casts the enum
        // to int before it compares.
        QTest::addColumn<int>("area"); // -1 none, 0 extensions, 1 MediaCore
        const int windows = int(PathStyle::Windows);
        const int posix = int(PathStyle::Posix);
        QTest::newRow("win extension") << windows << "C:\\PF\\CEP\\extensions\\com.a" << 0;
        QTest::newRow("win MediaCore file") << windows << "c:/pf/mediacore/x.prm" << 1;
        // Nothing is left after the trailing separator, so this is the shared folder itself, which
        // is no removable entry.
        QTest::newRow("win MediaCore itself") << windows << "C:\\PF\\MediaCore\\" << -1;
        // Unlike the two functions above, this rule does not fold dot pieces. The path would fold
        // to extensions\x, which is inside, and is still turned down.
        QTest::newRow("win dot piece") << windows << "C:\\PF\\CEP\\extensions\\com.a\\..\\x" << -1;
        QTest::newRow("win UNC") << windows << "\\\\server\\share\\CEP\\extensions\\com.a" << -1;
        QTest::newRow("win long-path prefix") << windows << "\\\\?\\C:\\PF\\CEP\\extensions\\com.a" << -1;
        QTest::newRow("win rooted without drive") << windows << "\\PF\\CEP\\extensions\\com.a" << -1;
        QTest::newRow("win drive-relative") << windows << "C:PF\\CEP\\extensions\\com.a" << -1;
        // Windows opens "com.a." as com.a, so the checked text and the folder reached would have
        // different names.
        QTest::newRow("win trailing dot") << windows << "C:\\PF\\CEP\\extensions\\com.a." << -1;
        QTest::newRow("win trailing blank") << windows << "C:\\PF\\CEP\\extensions\\com.a \\x" << -1;
        // A colon after the drive part names a stream of the file, not a file of that name.
        QTest::newRow("win stream") << windows << "C:\\PF\\CEP\\extensions\\com.a\\file.txt:stream" << -1;
        QTest::newRow("win stream type") << windows << "C:\\PF\\MediaCore\\x.prm::$DATA" << -1;
        // A tilde followed by a digit can be the short alias of another name, which the text alone
        // cannot settle. The row with com.a~b shows that a tilde by itself is accepted.
        QTest::newRow("win short name") << windows << "C:\\PF\\CEP\\extensions\\COMA~1\\x" << -1;
        QTest::newRow("win short name in the scope") << windows << "C:\\PF\\MEDIAC~1\\x.prm" << -1;
        QTest::newRow("win tilde without digit") << windows << "C:\\PF\\CEP\\extensions\\com.a~b" << 0;
        QTest::newRow("posix extension") << posix << "/pf/CEP/extensions/com.a/x" << 0;
        QTest::newRow("posix case matters") << posix << "/pf/cep/extensions/com.a" << -1;
        // On POSIX a backslash is an ordinary character, so everything after extensions/ is one
        // file name and nothing climbs.
        QTest::newRow("posix backslash is a name") << posix << "/pf/CEP/extensions/a\\..\\..\\x" << 0;
        // For the same reason this first name is "extensions\..\x", a neighbour of the extensions
        // folder and not something inside it.
        QTest::newRow("posix sibling with a backslash") << posix << "/pf/CEP/extensions\\..\\x" << -1;
        QTest::newRow("posix double slash") << posix << "/pf//MediaCore//x.prm" << 1;
        QTest::newRow("posix relative") << posix << "pf/MediaCore/x.prm" << -1;
        QTest::newRow("posix dot") << posix << "/pf/MediaCore/./x.prm" << -1;
        // The characters that Windows rules turn down are plain parts of a name here, so this path
        // is accepted.
        QTest::newRow("posix colon, tilde and dot are names") << posix << "/pf/MediaCore/a~1/x.prm:s." << 1;
    }

    void removalArea()
    {
        QFETCH(int, style);
        QFETCH(QString, path);
        QFETCH(int, area);
        const auto pathStyle = PathStyle(style);
        const RemovalScope scope = pathStyle == PathStyle::Windows
                                       ? RemovalScope{QStringLiteral("C:\\PF\\CEP\\extensions"), QStringLiteral("C:\\PF\\MediaCore")}
                                       : RemovalScope{QStringLiteral("/pf/CEP/extensions"), QStringLiteral("/pf/MediaCore")};
        // The namespace has to be written out: inside the class the plain name finds this test
        // slot, which takes no arguments.
        const std::optional<RemovalArea> found = mosswick::removalArea(path, scope, pathStyle);
        QCOMPARE(found ? int(*found) : -1, area);
    }

    // An elevated install writes only into the extensions folder itself, named plainly.
    void installRefusal_data()
    {
        QTest::addColumn<QString>("output");
        // Holds a fragment of the message, not the whole of it, so the wording around it may
        // change without breaking a row.
        QTest::addColumn<QString>("reason"); // empty: accepted
        const QString notIt = QStringLiteral("it is not the plugin extensions folder");
        const QString alias = QStringLiteral("reads as another name");
        QTest::newRow("the folder") << "C:\\PF\\CEP\\extensions" << QString();
        QTest::newRow("other case, slashes, trailing separator") << "c:/pf/cep/EXTENSIONS/" << QString();
        // Removal works on entries below the folder, but an install target has to be the folder
        // itself.
        QTest::newRow("a folder below") << "C:\\PF\\CEP\\extensions\\com.a" << notIt;
        QTest::newRow("x86 twin") << "C:\\PF (x86)\\CEP\\extensions" << notIt;
        QTest::newRow("relative") << "PF\\CEP\\extensions" << "not an absolute path";
        QTest::newRow("drive-relative") << "C:PF\\CEP\\extensions" << "not an absolute path";
        // A network path counts as absolute, so it fails for being another folder and not for
        // being relative.
        QTest::newRow("UNC") << "\\\\server\\share\\PF\\CEP\\extensions" << notIt;
        // Folded, this would be the extensions folder itself. It is refused for the dot piece
        // before that can count.
        QTest::newRow("dot dot") << "C:\\PF\\CEP\\extensions\\com.a\\.." << "piece";
        QTest::newRow("trailing dot") << "C:\\PF\\CEP\\extensions." << alias;
        QTest::newRow("trailing blank") << "C:\\PF\\CEP\\extensions " << alias;
        // This suffix is the NTFS way to name a folder's own index, so it reaches the same folder
        // under another text.
        QTest::newRow("stream") << "C:\\PF\\CEP\\extensions::$INDEX_ALLOCATION" << alias;
        QTest::newRow("short name") << "C:\\PF\\CEP\\EXTENS~1" << alias;
    }

    void installRefusal()
    {
        QFETCH(QString, output);
        QFETCH(QString, reason);
        const RemovalScope scope{QStringLiteral("C:\\PF\\CEP\\extensions"), QStringLiteral("C:\\PF\\MediaCore")};
        const std::optional<QString> refusal = mosswick::installRefusal(output, scope, PathStyle::Windows);
        // The empty reason needs its own branch: contains() is true for an empty text, so the
        // second check would pass with whatever refusal came back.
        if (reason.isEmpty())
            QVERIFY2(!refusal, qPrintable(refusal.value_or(QString())));
        else
            QVERIFY2(refusal && refusal->contains(reason), qPrintable(refusal.value_or(QStringLiteral("accepted"))));
    }

    void pluginGroupsInFirstAppearanceOrder()
    {
        const QString ext = QStringLiteral("C:\\Program Files\\Common Files\\Adobe\\CEP\\extensions\\");
        // The literal comparison below pins this result, because the scope and half of the input
        // paths are built from it.
        const QString mediaCore = config_rules::mediaCoreFolder({}, PathStyle::Windows);
        QCOMPARE(mediaCore, QStringLiteral("C:\\Program Files\\Adobe\\Common\\Plug-ins\\7.0\\MediaCore"));
        const RemovalScope scope{QStringLiteral("C:\\Program Files\\Common Files\\Adobe\\CEP\\extensions"), mediaCore};
        // Two com.b files surround the com.a file, and p.prm comes twice with different slashes.
        // Each group therefore has to drop repeats, keep the order of first appearance and compare
        // normalised paths.
        const PluginGroups groups = pluginGroups(
            {QStringLiteral("C:/Program Files/Common Files/Adobe/CEP/extensions/com.b/a.js"), ext + "com.a/x.js",
             mediaCore + "\\Tallow\\p.prm", ext + "com.b/CSXS/m.xml", QStringLiteral("C:\\MEDIACORE2\\q.prm"),
             QStringLiteral("C:\\other\\file.txt"), ext + "..", mediaCore + "/Tallow/p.prm",
             mediaCore + "\\..\\7.0.prm", ext + "com.a\\..\\..\\..\\x"},
            PathStyle::Windows, scope);
        QCOMPARE(groups.cep, (QStringList{ext + "com.b", ext + "com.a"}));
        QCOMPARE(groups.mediaCore, QStringList{mediaCore + "\\Tallow\\p.prm"});
        // Paths outside both folders are reported as they were recorded, dot pieces included, and
        // not in folded form.
        QCOMPARE(groups.ignored, (QStringList{QStringLiteral("C:\\MEDIACORE2\\q.prm"), QStringLiteral("C:\\other\\file.txt"),
                                              ext + "..", mediaCore + "\\..\\7.0.prm", ext + "com.a\\..\\..\\..\\x"}));
    }

    // With nothing recorded, not even the step headings are printed, for either type.
    void emptyListDoesNothing()
    {
        QCOMPARE(uninstall({}, QStringLiteral("plugin")), QString());
        QCOMPARE(uninstall({}, QStringLiteral("pack")), QString());
    }

    // One recorded file is enough to find PackA, and the folder then goes with files that no
    // record names, such as unrecorded.bin.
    void packFolderGoesWhole()
    {
        const QString data = path(QStringLiteral("appdata/TallowMereData"));
        QVERIFY(writeFile(data + "/PackA/a.png", "a"));
        QVERIFY(writeFile(data + "/PackA/deep/unrecorded.bin", "u"));
        QVERIFY(writeFile(data + "/PackB/b.png", "b"));
        // The link inside the pack leads to a neighbour. Deleting has to remove the link and not
        // follow it, or b.png in PackB would be lost.
        QVERIFY(QFile::link(data + "/PackB", data + "/PackA/link-to-b"));
        const QString output = uninstall({data + "/PackA/a.png"}, QStringLiteral("pack"), data);
        QVERIFY(!QFileInfo::exists(data + "/PackA"));
        QCOMPARE(contentOf(data + "/PackB/b.png"), QByteArray("b"));
        QVERIFY(output.contains(QStringLiteral("Deleted file: ") + data + "/PackA/deep/unrecorded.bin\n"));
        QVERIFY(output.endsWith(QLatin1String("Directory still exists after deletion: false\n")));
    }

    // A record is the user's to edit: a pack uninstall deletes only inside the packs folder. A list
    // that names anything elsewhere is refused whole, with the path in the answer.
    void packPathsElsewhereAreRefused_data()
    {
        QTest::addColumn<QStringList>("recorded");
        // The answer quotes the path as recorded, so the climbing row expects its dot pieces
        // unchanged.
        QTest::addColumn<QString>("refused");
        QTest::newRow("loose files elsewhere") << QStringList{"{root}/victim/keep.txt", "{root}/victim/other.txt"}
                                               << "{root}/victim/keep.txt";
        // The climb cancels PackA, leaves the packs folder and then its parent "refusing", and so
        // ends in the victim folder.
        QTest::newRow("climbs out of the packs folder")
            << QStringList{"{data}/PackA/../../../victim/keep.txt"} << "{data}/PackA/../../../victim/keep.txt";
        QTest::newRow("another TallowMereData")
            << QStringList{"{root}/victim/TallowMereData/PackV/v.png"} << "{root}/victim/TallowMereData/PackV/v.png";
        QTest::newRow("the packs folder itself") << QStringList{"{data}"} << "{data}";
        QTest::newRow("relative") << QStringList{"TallowMereData/PackA/a.png"} << "TallowMereData/PackA/a.png";
        // The first path alone would be accepted. The whole list must be checked before anything
        // goes, and a.png still being there afterwards proves it.
        QTest::newRow("a later path elsewhere") << QStringList{"{data}/PackA/a.png", "{root}/victim/keep.txt"}
                                                << "{root}/victim/keep.txt";
    }

    void packPathsElsewhereAreRefused()
    {
        QFETCH(QStringList, recorded);
        QFETCH(QString, refused);
        const QString data = path(QStringLiteral("refusing/TallowMereData"));
        const QString victim = path(QStringLiteral("victim"));
        QVERIFY(writeFile(data + "/PackA/a.png", "a"));
        QVERIFY(writeFile(victim + "/keep.txt", "k"));
        QVERIFY(writeFile(victim + "/other.txt", "o"));
        QVERIFY(writeFile(victim + "/TallowMereData/PackV/v.png", "v"));
        // QFETCH gave this test its own copies, so filling in the placeholders leaves the table
        // alone.
        for (QString &file : recorded)
            file.replace("{data}", data).replace("{root}", m_root.path());
        refused.replace("{data}", data).replace("{root}", m_root.path());

        ConsoleCapture console(ConsoleCapture::Quiet);
        const QString answer = awaitTask(Uninstaller::deleteInstalledFiles(recorded, QStringLiteral("pack"), data));
        const QString expected = QStringLiteral("Refusing to remove %1: it lies outside the packs folder %2").arg(refused, data);
        QCOMPARE(answer, expected);
        // Comparing the entire output shows that the refusal is the one thing printed and that no
        // deletion was begun.
        QCOMPARE(console.text(), expected + QLatin1Char('\n'));
        QCOMPARE(entriesOf(victim), (QStringList{"TallowMereData", "keep.txt", "other.txt"}));
        QCOMPARE(contentOf(victim + "/TallowMereData/PackV/v.png"), QByteArray("v"));
        QCOMPARE(contentOf(data + "/PackA/a.png"), QByteArray("a"));
    }

    // A pack without a folder of its own: its files go one by one, and the folders they empty.
    void looseFilesInThePacksFolder()
    {
        // The first path is a file directly in the packs folder, so it names no pack folder.
        // Removing b.png empties deeper and then sub, and both go. The folder kept holds an
        // unrecorded file and stays, and the recorded file that does not exist does not stop the
        // run.
        const QString data = path(QStringLiteral("loose-appdata/TallowMereData"));
        QVERIFY(writeFile(data + "/a.png", "a"));
        QVERIFY(writeFile(data + "/sub/deeper/b.png", "b"));
        QVERIFY(writeFile(data + "/kept/c.png", "c"));
        QVERIFY(writeFile(data + "/kept/unrecorded.png", "u"));
        QVERIFY(writeFile(data + "/other.png", "o"));
        QVERIFY(writeFile(data + "/PackB/b.png", "b"));
        uninstall({data + "/a.png", data + "/sub/deeper/b.png", data + "/kept/c.png", data + "/missing.png"},
                  QStringLiteral("pack"), data);
        QCOMPARE(entriesOf(data), (QStringList{QStringLiteral("PackB"), QStringLiteral("kept"), QStringLiteral("other.png")}));
        QCOMPARE(entriesOf(data + "/kept"), QStringList{QStringLiteral("unrecorded.png")});
        QCOMPARE(contentOf(data + "/PackB/b.png"), QByteArray("b"));
    }

    // A declined prompt is a failure the caller hears of, and the folder stays.
    void declinedPromptIsAnswered()
    {
        const QString ext = path(QStringLiteral("Program Files/Common Files/Adobe/CEP/extensions"));
        QVERIFY(writeFile(ext + "/com.declined/a.js", "a"));
        const QString script = path(QStringLiteral("decline.sh"));
        // Takes the program's place as the helper: it exits with 126 at once and deletes nothing.
        QVERIFY(writeFile(script, "#!/bin/sh\nexit 126\n"));
        // The script has to be executable, or the run would fail to start instead of reporting its
        // exit code.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        UacService::setExecutablePath(script);
        const QString answer =
            awaitTask(Uninstaller::deleteInstalledFiles({ext + "/com.declined/a.js"}, QStringLiteral("plugin"), QString()));
        // Restored before the first check, because a failing QCOMPARE leaves the slot at once and
        // later tests would then run the script.
        UacService::setExecutablePath(QStringLiteral(MOSSWICK_EXECUTABLE));
        QCOMPARE(answer, QStringLiteral("Uninstallation cancelled or failed. Please try again with administrator privileges."));
        QVERIFY(QFileInfo::exists(ext + "/com.declined/a.js"));
        // The later plugin tests use the same extensions folder.
        QDir(ext + "/com.declined").removeRecursively();
    }

    // Each extension folder goes through its own helper run, in first-appearance order; of the
    // shared MediaCore folder only the recorded files go, with the folders they leave empty.
    void pluginFoldersGoThroughTheHelper()
    {
        const QString ext = path(QStringLiteral("Program Files/Common Files/Adobe/CEP/extensions"));
        const QString mediaCore = path(QStringLiteral("Program Files/Adobe/Common/Plug-ins/7.0/MediaCore"));
        QVERIFY(writeFile(ext + "/com.b/index.html", "b"));
        QVERIFY(writeFile(ext + "/com.a/CSXS/manifest.xml", "a"));
        QVERIFY(writeFile(ext + "/com.keep/index.html", "k"));
        QVERIFY(writeFile(ext + "/loose.txt", "l"));
        QVERIFY(writeFile(mediaCore + "/Tallow/Tallow.prm", "m"));
        QVERIFY(writeFile(mediaCore + "/OtherVendor.prm", "v"));
        // A neighbour of MediaCore, there to show that removing emptied folders does not climb out
        // of MediaCore.
        QVERIFY(writeFile(path(QStringLiteral("Program Files/Adobe/Common/Plug-ins/7.0/Other.prm")), "o"));
        // The second com.b path names a file that was not written. It belongs to a folder already
        // listed and must not cause a second run.
        const QString output = uninstall({ext + "/com.b/index.html", ext + "/com.a/CSXS/manifest.xml",
                                          ext + "/com.b/more.js", ext + "/loose.txt", mediaCore + "/Tallow/Tallow.prm"},
                                         QStringLiteral("plugin"));
        QVERIFY(!QFileInfo::exists(ext + "/com.a"));
        QVERIFY(!QFileInfo::exists(ext + "/com.b"));
        QVERIFY(!QFileInfo::exists(mediaCore + "/Tallow"));
        QCOMPARE(contentOf(mediaCore + "/OtherVendor.prm"), QByteArray("v"));
        QVERIFY(QFileInfo::exists(ext + "/com.keep/index.html"));
        QVERIFY(QFileInfo::exists(path(QStringLiteral("Program Files/Adobe/Common/Plug-ins/7.0/Other.prm"))));
        QVERIFY(QFileInfo::exists(ext + "/loose.txt"));

        QVERIFY(output.startsWith(QLatin1String("Starting plugin uninstallation process...\n\nStep 1: Deleting CEP extension directories...\n")));
        const qsizetype first = output.indexOf(ext + "/com.b");
        const qsizetype second = output.indexOf(ext + "/com.a");
        QVERIFY(first >= 0 && second > first);
        // com.b, com.a and MediaCore; loose.txt names no folder.
        QCOMPARE(output.count(QLatin1String("Uninstallation completed")), 3);
        QVERIFY(output.contains(QStringLiteral("Directory does not exist: ") + ext + "/loose.txt\n"));
        QVERIFY(output.contains(QLatin1String("\n\nStep 2: Deleting MediaCore directory...\n")));
    }

    // A record is the user's to edit: what it names outside the plugin folders never reaches the
    // helper, however it climbs or links its way there.
    void hostileRecordsDeleteNothingOutside_data()
    {
        QTest::addColumn<QString>("recorded");
        QTest::newRow("extensions/..") << "{ext}/..";
        // The climb leaves the extensions folder and then Program Files, and comes down again in
        // the victim folder.
        QTest::newRow("climb from an extension") << "{ext}/com.a/../../../../../../victim/keep.txt";
        QTest::newRow("extensions folder itself") << "{ext}";
        QTest::newRow("MediaCore folder itself") << "{mc}";
        QTest::newRow("MediaCore/..") << "{mc}/../x.prm";
        // By its text this path lies inside MediaCore, so rules on text alone would accept it.
        // Only the link on disk shows that it leads to the victim folder.
        QTest::newRow("through a linked MediaCore folder") << "{mc}/linked/keep.txt";
        QTest::newRow("another CEP folder") << "{root}/victim/CEP/extensions/com.a/x";
        QTest::newRow("another MediaCore") << "{root}/victim/MediaCore/keep.txt";
    }

    void hostileRecordsDeleteNothingOutside()
    {
        QFETCH(QString, recorded);
        const QString ext = path(QStringLiteral("Program Files/Common Files/Adobe/CEP/extensions"));
        const QString mediaCore = path(QStringLiteral("Program Files/Adobe/Common/Plug-ins/7.0/MediaCore"));
        QVERIFY(writeFile(path(QStringLiteral("victim/keep.txt")), "k"));
        QVERIFY(writeFile(path(QStringLiteral("victim/CEP/extensions/com.a/x")), "x"));
        QVERIFY(writeFile(path(QStringLiteral("victim/MediaCore/keep.txt")), "k"));
        QVERIFY(writeFile(ext + "/com.a/index.html", "a"));
        QVERIFY(writeFile(mediaCore + "/Other.prm", "o"));
        // The slot runs once for each row, and QFile::link fails when the name is already taken.
        QFile::remove(mediaCore + "/linked");
        QVERIFY(QFile::link(path(QStringLiteral("victim")), mediaCore + "/linked"));
        recorded.replace("{ext}", ext).replace("{mc}", mediaCore).replace("{root}", m_root.path());

        const QString output = uninstall({recorded}, QStringLiteral("plugin"));
        // pluginFoldersGoThroughTheHelper counts this line once per completed removal, so its
        // absence means that none completed.
        QVERIFY2(!output.contains(QLatin1String("Uninstallation completed")), qPrintable(output));
        QCOMPARE(contentOf(path(QStringLiteral("victim/keep.txt"))), QByteArray("k"));
        QCOMPARE(contentOf(path(QStringLiteral("victim/CEP/extensions/com.a/x"))), QByteArray("x"));
        QCOMPARE(contentOf(path(QStringLiteral("victim/MediaCore/keep.txt"))), QByteArray("k"));
        QCOMPARE(contentOf(ext + "/com.a/index.html"), QByteArray("a"));
        QCOMPARE(contentOf(mediaCore + "/Other.prm"), QByteArray("o"));
    }

    // An old record made from raw entry names: the pack's own folder goes, not the one it climbed from.
    void packRecordFoldsItsClimbs()
    {
        const QString data = path(QStringLiteral("appdata2/TallowMereData"));
        QVERIFY(writeFile(data + "/OtherPack/keep.png", "o"));
        QVERIFY(writeFile(data + "/MyPack/f.txt", "m"));
        // The path folds to MyPack/f.txt. Taking the first name after the packs folder without
        // folding would remove OtherPack instead.
        uninstall({data + "/OtherPack/../MyPack/f.txt"}, QStringLiteral("pack"), data);
        QVERIFY(!QFileInfo::exists(data + "/MyPack"));
        QCOMPARE(contentOf(data + "/OtherPack/keep.png"), QByteArray("o"));
    }

    void uninstallNeverRaises()
    {
        const QString ext = path(QStringLiteral("Program Files/Common Files/Adobe/CEP/extensions"));
        QVERIFY(writeFile(ext + "/com.x,y/a.js", "a"));
        // The comma in the folder name sets this record apart from those that succeed. The failure
        // has to arrive as a console line, since an exception out of the awaited task would fail
        // the test.
        const QString output = uninstall({ext + "/com.x,y/a.js"}, QStringLiteral("plugin"));
        QVERIFY2(output.contains(QLatin1String("Error during elevated deletion: ")), qPrintable(output));
        QVERIFY(QFileInfo::exists(ext + "/com.x,y/a.js"));
    }
};

// Starts a QCoreApplication without a GUI, so the tests need no display. The moc include after it
// is needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestUninstallation)
#include "test_uninstall.moc"
