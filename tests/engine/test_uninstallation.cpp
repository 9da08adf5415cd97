/*
 * Checks uninstallation at two levels. The path rules are fed Windows-style strings and compared
 * as text, while the deletion runs on real files below one temporary root. initTestCase() first
 * points the environment at that root and names the helper executable, which the deletion tests
 * depend on. They mostly go through uninstall(), which runs the task to its end and returns what
 * it printed, so a test can check both the disk and the text. The root is shared by all tests, so
 * each deletion test works in a subfolder of its own.
 */
#include "core/services/platform/uac_service.h"
#include "engine_test_support.h"
#include "features/uninstallation/delete_file.h"
#include "features/uninstallation/uninstall_path_rules.h"
#include "stdout_capture.h"

#include <QTemporaryDir>
#include <QTest>

using namespace mosswick;
using namespace mosswick::test;

using OptionalPath = std::optional<QString>;
// addColumn and QFETCH carry values through the metatype system, which has to know the optional
// type before the pack root tests can use it as a column.
Q_DECLARE_METATYPE(OptionalPath)

class TestUninstallation : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;

    QString path(const QString &relative) const { return m_root.filePath(relative); }

    QString uninstall(const QStringList &files, const QString &type)
    {
        // The capture has to exist before the task starts and until its text is read, as the
        // messages are printed while awaitTask() spins the event loop.
        StdoutCapture console;
        awaitTask(DeleteFile::deleteInstalledFiles(files, type));
        return console.text();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // Set before any deletion runs, so that folders derived from these variables land below
        // the temporary root. The plugin test relies on it: its MediaCore folder is this Program
        // Files path followed by Adobe/Common/Plug-ins/7.0/MediaCore.
        qputenv("XDG_STATE_HOME", path(QStringLiteral("state")).toLocal8Bit());
        qputenv("ProgramFiles", path(QStringLiteral("Program Files")).toLocal8Bit());
        UacService::setExecutablePath(QStringLiteral(MOSSWICK_EXECUTABLE));
    }

    void packRoot_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<OptionalPath>("expected");
        const QString data = QStringLiteral("C:\\Users\\ann\\AppData\\Roaming\\TallowMereData");
        // The separators are mixed on purpose of the normalising step: img/a.png still leads to
        // PackA. The second path lies elsewhere and does not disturb the result.
        QTest::newRow("pack folder") << QStringList{data + "\\PackA\\img/a.png", "C:\\elsewhere\\b"}
                                     << OptionalPath(data + "\\PackA");
        QTest::newRow("first path decides") << QStringList{"C:\\tmp\\x.png", data + "\\PackA\\a.png"} << OptionalPath();
        QTest::newRow("nothing below") << QStringList{data} << OptionalPath();
        // Two separators in a row leave an empty name where the pack's folder should be, and that
        // must not be taken for a pack. Otherwise the result would be the data folder itself, with
        // every pack in it.
        QTest::newRow("empty name") << QStringList{data + "\\\\a.png"} << OptionalPath();
        // A parent reference is no pack name either: it would lead out of the data folder.
        QTest::newRow("parent") << QStringList{data + "\\..\\a.png"} << OptionalPath();
        // TallowMereDataOld begins with the same letters, so this row fails if the folder is
        // matched as a prefix and not as a whole name.
        QTest::newRow("other folder") << QStringList{data + "Old\\PackA\\a.png"} << OptionalPath();
        QTest::newRow("case matters") << QStringList{"C:\\tallowmeredata\\PackA\\a.png"} << OptionalPath();
        QTest::newRow("no paths") << QStringList{} << OptionalPath();
        // The first name below the data folder is returned whether it is a file or a folder.
        // looseFilesInThePacksFolder() covers the deletion in that case.
        QTest::newRow("file directly below") << QStringList{data + "\\a.png"} << OptionalPath(data + "\\a.png");
    }

    void packRoot()
    {
        QFETCH(QStringList, paths);
        QFETCH(OptionalPath, expected);
        QCOMPARE(findPackageRootDirectory(normaliseInstalledPaths(paths, PathStyle::Windows), PathStyle::Windows), expected);
    }

    void extensionFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        const QString ext = QStringLiteral("C:\\Program Files (x86)\\Common Files\\Adobe\\CEP\\extensions");
        QTest::newRow("nested file") << ext + "\\com.a\\CSXS\\manifest.xml" << ext + "\\com.a";
        // The CEP and extensions names match in any case, but the result keeps the spelling of the
        // input.
        QTest::newRow("any case") << "C:\\PF\\cep\\Extensions\\com.B\\x.js" << "C:\\PF\\cep\\Extensions\\com.B";
        QTest::newRow("file directly inside") << ext + "\\readme.txt" << ext + "\\readme.txt";
        // With no name after the extensions folder, or an empty one as in the next row, the path
        // comes back unchanged.
        QTest::newRow("folder itself") << ext << ext;
        QTest::newRow("empty name") << ext + "\\\\x.js" << ext + "\\\\x.js";
    }

    void extensionFolder()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(getCEPContainerPath(path, PathStyle::Windows), expected);
    }

    void pluginGroupsInFirstAppearanceOrder()
    {
        const QString ext = QStringLiteral("C:\\Program Files\\Common Files\\Adobe\\CEP\\extensions\\");
        const QString mediaCore = mediaCoreFolder({}, PathStyle::Windows);
        QCOMPARE(mediaCore, QStringLiteral("C:\\Program Files\\Adobe\\Common\\Plug-ins\\7.0\\MediaCore"));
        // The six paths shrink to three folders. com.b comes first and is named twice, once with
        // forward slashes, yet appears once with backslashes; com.a follows. The MediaCore group
        // holds the folder passed in, not the paths of its files, and MEDIACORE2 adds no second
        // entry. The last path belongs to neither group.
        const PluginGroups groups = pluginGroups(
            {QStringLiteral("C:/Program Files/Common Files/Adobe/CEP/extensions/com.b/a.js"), ext + "com.a/x.js",
             QStringLiteral("C:\\Program Files\\Adobe\\Common\\Plug-ins\\7.0\\MediaCore\\Tallow\\p.prm"),
             ext + "com.b/CSXS/m.xml", QStringLiteral("C:\\MEDIACORE2\\q.prm"), QStringLiteral("C:\\other\\file.txt")},
            PathStyle::Windows, mediaCore);
        QCOMPARE(groups.cep, (QStringList{ext + "com.b", ext + "com.a"}));
        QCOMPARE(groups.mediaCore, QStringList{mediaCore});
    }

    void emptyListDoesNothing()
    {
        QCOMPARE(uninstall({}, QStringLiteral("plugin")), QString());
        QCOMPARE(uninstall({}, QStringLiteral("pack")), QString());
    }

    void packFolderGoesWhole()
    {
        const QString data = path(QStringLiteral("appdata/TallowMereData"));
        QVERIFY(writeFile(data + "/PackA/a.png", "a"));
        QVERIFY(writeFile(data + "/PackA/deep/unrecorded.bin", "u"));
        QVERIFY(writeFile(data + "/PackB/b.png", "b"));
        QVERIFY(QFile::link(data + "/PackB", data + "/PackA/link-to-b"));
        const QString output = uninstall({data + "/PackA/a.png"}, QStringLiteral("pack"));
        QVERIFY(!QFileInfo::exists(data + "/PackA"));
        // PackA held a link to PackB. The link goes with its folder, but its target must not be
        // emptied through it.
        QCOMPARE(contentOf(data + "/PackB/b.png"), QByteArray("b"));
        // This file was not in the list passed in, so its message shows that the folder was walked
        // and not just the recorded names.
        QVERIFY(output.contains(QStringLiteral("Deleted file: ") + data + "/PackA/deep/unrecorded.bin\n"));
        QVERIFY(output.endsWith(QLatin1String("Directory still exists after deletion: false\n")));
    }

    void filesOneByOneWithoutPackFolder()
    {
        const QString folder = path(QStringLiteral("loose"));
        QVERIFY(writeFile(folder + "/a.txt", "a"));
        QVERIFY(writeFile(folder + "/b.txt", "b"));
        QVERIFY(writeFile(folder + "/other.txt", "o"));
        const QString output =
            uninstall({folder + "/a.txt", folder + "/missing.txt", folder + "/b.txt"}, QStringLiteral("pack"));
        // The missing file sits between two real ones, so b.txt being gone shows that a missing
        // entry does not end the loop.
        QCOMPARE(entriesOf(folder), QStringList{QStringLiteral("other.txt")});
        QCOMPARE(output, QString());
    }

    // A pack without a folder of its own: its files go one by one, and the folders they empty.
    void looseFilesInThePacksFolder()
    {
        const QString data = path(QStringLiteral("loose-appdata/TallowMereData"));
        QVERIFY(writeFile(data + "/a.png", "a"));
        QVERIFY(writeFile(data + "/sub/deeper/b.png", "b"));
        QVERIFY(writeFile(data + "/kept/c.png", "c"));
        QVERIFY(writeFile(data + "/kept/unrecorded.png", "u"));
        QVERIFY(writeFile(data + "/other.png", "o"));
        QVERIFY(writeFile(data + "/PackB/b.png", "b"));
        uninstall({data + "/a.png", data + "/sub/deeper/b.png", data + "/kept/c.png", data + "/missing.png"},
                  QStringLiteral("pack"));
        // Both sub and deeper are gone because b.png was all they held. The kept folder stays for
        // its unrecorded file, and the data folder itself stays as well.
        QCOMPARE(entriesOf(data), (QStringList{QStringLiteral("PackB"), QStringLiteral("kept"), QStringLiteral("other.png")}));
        QCOMPARE(entriesOf(data + "/kept"), QStringList{QStringLiteral("unrecorded.png")});
        QCOMPARE(contentOf(data + "/PackB/b.png"), QByteArray("b"));
    }

    // A declined prompt is a failure the caller hears of, and the folder stays.
    void declinedPromptIsAnswered()
    {
        const QString ext = path(QStringLiteral("declined/CEP/extensions"));
        QVERIFY(writeFile(ext + "/com.d/a.js", "a"));
        const QString script = path(QStringLiteral("decline.sh"));
        QVERIFY(writeFile(script, "#!/bin/sh\nexit 126\n"));
        // writeFile() makes a plain file, so the owner needs the execute bit before the script can
        // be started as the helper.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        UacService::setExecutablePath(script);
        const QString answer = awaitTask(DeleteFile::deleteInstalledFiles({ext + "/com.d/a.js"}, QStringLiteral("plugin")));
        // Restored before the checks: a failing QCOMPARE returns from the function at once and
        // would leave the script in place for the tests after it.
        UacService::setExecutablePath(QStringLiteral(MOSSWICK_EXECUTABLE));
        QCOMPARE(answer, QStringLiteral("Uninstallation cancelled or failed. Please try again with administrator privileges."));
        QVERIFY(QFileInfo::exists(ext + "/com.d/a.js"));
    }

    // Each extension folder goes through its own helper run, in first-appearance order.
    void pluginFoldersGoThroughTheHelper()
    {
        const QString ext = path(QStringLiteral("Program Files/Common Files/Adobe/CEP/extensions"));
        const QString mediaCore = path(QStringLiteral("Program Files/Adobe/Common/Plug-ins/7.0/MediaCore"));
        QVERIFY(writeFile(ext + "/com.b/index.html", "b"));
        QVERIFY(writeFile(ext + "/com.a/CSXS/manifest.xml", "a"));
        QVERIFY(writeFile(ext + "/com.keep/index.html", "k"));
        QVERIFY(writeFile(ext + "/loose.txt", "l"));
        QVERIFY(writeFile(mediaCore + "/Tallow.prm", "m"));
        // A neighbour of the MediaCore folder, to show that the deletion goes no higher than the
        // folder itself.
        QVERIFY(writeFile(path(QStringLiteral("Program Files/Adobe/Common/Plug-ins/7.0/Other.prm")), "o"));
        const QString output = uninstall({ext + "/com.b/index.html", ext + "/com.a/CSXS/manifest.xml",
                                          ext + "/com.b/more.js", ext + "/loose.txt", mediaCore + "/Tallow.prm"},
                                         QStringLiteral("plugin"));
        QVERIFY(!QFileInfo::exists(ext + "/com.a"));
        QVERIFY(!QFileInfo::exists(ext + "/com.b"));
        QVERIFY(!QFileInfo::exists(mediaCore));
        QVERIFY(QFileInfo::exists(ext + "/com.keep/index.html"));
        QVERIFY(QFileInfo::exists(path(QStringLiteral("Program Files/Adobe/Common/Plug-ins/7.0/Other.prm"))));
        // For a file directly inside the extensions folder the path rule returns the file's own
        // path. The run then finds no directory of that name, prints so, and leaves the file.
        QVERIFY(QFileInfo::exists(ext + "/loose.txt"));

        QVERIFY(output.startsWith(QLatin1String("Starting plugin uninstallation process...\n\nStep 1: Deleting CEP extension directories...\n")));
        // The positions in the output give the order of the runs: com.b is named first in the
        // list, so its folder must be printed before com.a.
        const qsizetype first = output.indexOf(ext + "/com.b");
        const qsizetype second = output.indexOf(ext + "/com.a");
        QVERIFY(first >= 0 && second > first);
        // com.b, com.a and MediaCore; loose.txt names no folder.
        QCOMPARE(output.count(QLatin1String("Uninstallation completed")), 3);
        QVERIFY(output.contains(QStringLiteral("Directory does not exist: ") + ext + "/loose.txt\n"));
        QVERIFY(output.contains(QLatin1String("\n\nStep 2: Deleting MediaCore directory...\n")));
    }

    void uninstallNeverRaises()
    {
        const QString ext = path(QStringLiteral("Program Files/CEP/extensions"));
        QVERIFY(writeFile(ext + "/com.x,y/a.js", "a"));
        // The comma in the folder name makes the elevated deletion fail. awaitTask() rethrows
        // whatever a task raises, so reaching the next line already shows that the failure was
        // turned into printed text.
        const QString output = uninstall({ext + "/com.x,y/a.js"}, QStringLiteral("plugin"));
        QVERIFY2(output.contains(QLatin1String("Error during elevated deletion: ")), qPrintable(output));
        QVERIFY(QFileInfo::exists(ext + "/com.x,y/a.js"));
    }
};

QTEST_GUILESS_MAIN(TestUninstallation)
#include "test_uninstallation.moc"
