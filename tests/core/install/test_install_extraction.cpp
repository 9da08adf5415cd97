/*
 * Runs archive installs end to end under one temporary folder and checks the returned file list,
 * the disk and the failure text. The target folder decides the way taken: one below "Program
 * Files" goes through the helper process, others are extracted in this process, so many tests run
 * the same body with a row for both. Qt Test calls initTestCase first, then each private slot once
 * per row of its _data partner. The slots share the temporary folder and the process environment,
 * so tests use target names of their own or empty the target first. The last tests check the path
 * rules alone, without an archive.
 */
#include "core/errors.h"
#include "core/install/staged_install.h"
#include "core/install/zip_extractor.h"
#include "core/install/uac_service.h"
#include "engine_test_support.h"
#include "console_capture.h"
#include "zip_fixture.h"

#include <QTemporaryDir>
#include <QTest>

using namespace mosswick;
using namespace mosswick::test;

// In-process extraction, the elevated way through the built program's helper mode, and the rules
// that decide between them.
class TestExtraction : public QObject
{
    Q_OBJECT

private:
    // Holds the archives, targets, logs and state of all tests and is deleted with the test
    // object. Its path also decides expectations: the climbing test counts on knowing what lies
    // one and two levels above a target.
    QTemporaryDir m_root;

    // Only joins the names; nothing is created on disk, so a test can also use it to name a target
    // that must not exist afterwards.
    QString path(const QString &relative) const { return m_root.filePath(relative); }

    // The helper installs only into the plugin extensions folder of its configuration: a target of
    // that shape is made that folder by naming its program folder.
    static void configureProgramFilesFor(const QString &target)
    {
        // For "<root>/Program Files/staged/Common Files/Adobe/CEP/extensions" the part before this
        // suffix, "<root>/Program Files/staged", becomes ProgramFiles. Call it before the
        // extraction. A target of another shape leaves the variable as an earlier row set it.
        const QString shape = QStringLiteral("/Common Files/Adobe/CEP/extensions");
        if (target.endsWith(shape))
            qputenv("ProgramFiles", target.chopped(shape.size()).toLocal8Bit());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Without a temporary folder the paths built below would not point into a private place,
        // so a failure here stops the whole run: Qt Test runs no test function after a failed
        // initTestCase.
        QVERIFY(m_root.isValid());
        // The helper logs where an isolated user's state goes, never into the real one.
        qputenv("XDG_STATE_HOME", path(QStringLiteral("state")).toLocal8Bit());
        qputenv("MOSSWICK_HELPER_LOG_DIR", path(QStringLiteral("state/Mosswick/Logs")).toLocal8Bit());
        // The macro has to be a string literal. The helper mode belongs to the built program, not
        // to this test binary, so the elevated rows depend on this path being set before them.
        UacService::setExecutablePath(QStringLiteral(MOSSWICK_EXECUTABLE));
    }

    void refusesBadArchives_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        // An end-of-central-directory record takes at least 22 bytes, so 21 is the longest input
        // that is too small by length alone.
        QTest::newRow("21 bytes") << QByteArray(21, 'P') << QStringLiteral("Invalid ZIP file: File too small");
        QTest::newRow("nothing") << QByteArray() << QStringLiteral("Invalid ZIP file: File too small");
        // The smallest valid archive: an end-of-central-directory record and nothing else.
        QTest::newRow("no entries") << QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0')
                                    << QStringLiteral("Invalid ZIP file: Empty archive");
        // At 400 bytes the length is no reason to refuse, so this row gets past the size check and
        // must fail because no zip structure is found.
        QTest::newRow("not a zip") << QByteArray(400, 'x') << QStringLiteral("not a zip archive");
    }

    void refusesBadArchives()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        const QString zip = path(QStringLiteral("bad.zip"));
        QVERIFY(writeFile(zip, content));
        // The first target is extracted in this process, the second counts as elevated because of
        // "Program Files". Both must give the same refusal, and before the target folder is
        // created.
        for (const QString &target : {path(QStringLiteral("user/target")), path(QStringLiteral("Program Files/target"))}) {
            const QString failure = failureOf<FormatError>(ZipExtractor::extract(zip, target));
            QVERIFY2(failure.contains(expected), qPrintable(failure));
            QVERIFY(!QFileInfo::exists(target));
        }
    }

    void extractsInProcessInArchiveOrder_data()
    {
        QTest::addColumn<QString>("suffix");
        // An empty suffix leaves the target as it is; the other row appends one separator, which
        // must not show up doubled in the returned paths.
        QTest::newRow("plain folder") << QString();
        QTest::newRow("folder ending with a separator") << QStringLiteral("/");
    }

    void extractsInProcessInArchiveOrder()
    {
        QFETCH(QString, suffix);
        const QString zip = path(QStringLiteral("pack.zip"));
        // Folder entries stand both before and after the files they hold. They must not appear in
        // the returned list, while the file without content must.
        QVERIFY(writeZip(zip, {{QStringLiteral("PackA/"), {}},
                               {QStringLiteral("PackA/z.txt"), "zed"},
                               {QStringLiteral("PackA/deep/a.txt"), "a"},
                               {QStringLiteral("PackA/empty.txt"), {}},
                               {QStringLiteral("PackA/deep/"), {}}}));
        // The suffix is added after the path is built, so the separator reaches the extractor
        // unchanged.
        const QString target = path(QStringLiteral("appdata/TallowMereData")) + suffix;
        // A file from an earlier install at the same place: the check for "zed" below shows that
        // it was replaced, not kept.
        QVERIFY(writeFile(path(QStringLiteral("appdata/TallowMereData/PackA/z.txt")), "old content"));
        const QStringList files = awaitTask(ZipExtractor::extract(zip, target));
        // Ends with exactly one separator in both rows, so the comparison also fails if a target
        // with a trailing separator yields "//" in a path.
        const QString base = path(QStringLiteral("appdata/TallowMereData/"));
        QCOMPARE(files, (QStringList{base + QStringLiteral("PackA/z.txt"), base + QStringLiteral("PackA/deep/a.txt"),
                                     base + QStringLiteral("PackA/empty.txt")}));
        QCOMPARE(contentOf(files[0]), QByteArray("zed"));
        QCOMPARE(contentOf(files[2]), QByteArray());
        // The second row installs to the same place and should not find the files of the first.
        QDir(base).removeRecursively();
    }

    void extractionDoesNotRunOnTheCallersThread()
    {
        const QString zip = path(QStringLiteral("one.zip"));
        // One entry of 1 << 20 = 1,048,576 bytes gives the extraction enough work that it is not
        // over at once.
        QVERIFY(writeZip(zip, {{QStringLiteral("one.txt"), QByteArray(1 << 20, 'q')}}));
        auto task = ZipExtractor::extract(zip, path(QStringLiteral("async")));
        // Eager coroutines run up to their first wait: the work itself must be elsewhere.
        QVERIFY(!task.isReady());
        // The task is move-only, hence the std::move. Waiting for it here also keeps the
        // extraction from running on into the next test.
        QCOMPARE(awaitTask(std::move(task)).size(), 1);
    }

    void entryClimbingOutIsRefused_data()
    {
        QTest::addColumn<QString>("targetFolder");
        QTest::newRow("in-process") << QStringLiteral("user/climb");
        QTest::newRow("elevated") << QStringLiteral("Program Files/climb");
    }

    void entryClimbingOutIsRefused()
    {
        QFETCH(QString, targetFolder);
        const QString zip = path(QStringLiteral("climb.zip"));
        // From "<root>/user/climb" two steps up lead to "<root>", so the entry would land at
        // "<root>/escaped.txt"; the elevated target has the same depth. A harmless entry comes
        // first, so the refusal has to cover the archive as a whole.
        QVERIFY(writeZip(zip, {{QStringLiteral("fine.txt"), "ok"}, {QStringLiteral("../../escaped.txt"), "bad"}}));
        const QString failure = failureOf<Error>(ZipExtractor::extract(zip, path(targetFolder)));
        // These two prefixes are how the helper function reports that nothing was thrown, or
        // something other than an Error; neither may pass for a refusal.
        QVERIFY2(!failure.startsWith(QLatin1String("no failure")) && !failure.startsWith(QLatin1String("unexpected")),
                 qPrintable(failure));
        // The elevated way refuses before the helper runs: no consent prompt for a doomed archive.
        QVERIFY2(failure.contains(QLatin1String("\"../../escaped.txt\" would be written outside")), qPrintable(failure));
        // This is where the entry resolves to. The next check looks one level higher, beside the
        // temporary folder, in case the climb was counted from a shallower folder.
        QVERIFY(!QFileInfo::exists(m_root.filePath(QStringLiteral("escaped.txt"))));
        QVERIFY(!QFileInfo::exists(QFileInfo(m_root.path()).path() + QStringLiteral("/escaped.txt")));
    }

    // The record lists where each file went, not what the archive called it: a later uninstall
    // takes the pack folder from the first path.
    void recordsResolvedPaths_data()
    {
        QTest::addColumn<QString>("targetFolder");
        QTest::newRow("in-process") << QStringLiteral("user/TallowMereData");
        QTest::newRow("elevated") << QStringLiteral("Program Files/Common Files/Adobe/CEP/extensions");
    }

    void recordsResolvedPaths()
    {
        QFETCH(QString, targetFolder);
        const QString target = path(targetFolder);
        configureProgramFilesFor(target);
        const QString zip = path(QStringLiteral("resolved.zip"));
        // Five entries come down to three files. "OtherPack/../MyPack/f.txt" resolves to
        // "MyPack/f.txt", "." and the doubled slash drop out, a backslash counts as a separator,
        // and the last entry is a folder. The fourth entry names the first file again in plain
        // form.
        QVERIFY(writeZip(zip, {{QStringLiteral("OtherPack/../MyPack/f.txt"), "f"},
                               {QStringLiteral("MyPack/./g.txt"), "g"},
                               {QStringLiteral("MyPack//sub\\h.txt"), "h"},
                               {QStringLiteral("MyPack/f.txt"), "f2"},
                               {QStringLiteral("MyPack/x/"), {}}}));
        const QStringList files = awaitTask(ZipExtractor::extract(zip, target));
        // The file named twice is listed once, at the place of its first entry.
        QCOMPARE(files, (QStringList{target + QStringLiteral("/MyPack/f.txt"), target + QStringLiteral("/MyPack/g.txt"),
                                     target + QStringLiteral("/MyPack/sub/h.txt")}));
        // Of two entries that resolve to one path the later one gives the content, here "f2" over
        // "f".
        QCOMPARE(contentOf(files[0]), QByteArray("f2"));
        QCOMPARE(contentOf(files[2]), QByteArray("h"));
        // A folder that is only passed through on the way to ".." must not be created.
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("/OtherPack")));
    }

    // The elevated way runs the real helper; the list holds the archive's files, not the folder's.
    void elevatedExtractionRunsTheHelper_data()
    {
        QTest::addColumn<QString>("targetFolder");
        // The rows differ only in the program folder's name. The second puts a quote, a dollar
        // sign, backticks and a comma into it, which must reach the helper as plain characters and
        // not be expanded or split.
        QTest::newRow("plain") << QStringLiteral("Program Files (x86)/Common Files/Adobe/CEP/extensions");
        QTest::newRow("apostrophe, dollar, comma")
            << QStringLiteral("Program Files/it's $HOME, `x` \"q\"/Common Files/Adobe/CEP/extensions");
    }

    void elevatedExtractionRunsTheHelper()
    {
        QFETCH(QString, targetFolder);
        const QString target = path(targetFolder);
        configureProgramFilesFor(target);
        // A neighbour already in the target. It must keep its content and stay out of the returned
        // list, which would contain it if the list were made by reading the folder.
        QVERIFY(writeFile(target + QStringLiteral("/com.other/keep.txt"), "other"));
        // The archive's own name has a space and "$1", so the source path is put to the same trial
        // as the target.
        const QString zip = path(QStringLiteral("plugin $1.zip"));
        QVERIFY(writeZip(zip, {{QStringLiteral("com.mine/"), {}},
                               {QStringLiteral("com.mine/index.html"), "<html/>"},
                               {QStringLiteral("com.mine/CSXS/manifest.xml"), "<m/>"}}));
        // Has to exist before the extraction starts, since the helper's lines are read back from
        // it once the task is done.
        ConsoleCapture console(ConsoleCapture::Quiet);
        const QStringList files = awaitTask(ZipExtractor::extract(zip, target));
        QCOMPARE(files, (QStringList{target + QStringLiteral("/com.mine/index.html"),
                                     target + QStringLiteral("/com.mine/CSXS/manifest.xml")}));
        QCOMPARE(contentOf(files[1]), QByteArray("<m/>"));
        QCOMPARE(contentOf(target + QStringLiteral("/com.other/keep.txt")), QByteArray("other"));
        const QString output = console.text();
        // The line break right after the path proves that the helper got the whole path and
        // nothing more, not one that was cut or had quotes added.
        QVERIFY2(output.contains(QStringLiteral("zipPath: ") + zip + QLatin1Char('\n')), qPrintable(output));
        QVERIFY(output.contains(QStringLiteral("outputPath: ") + target + QLatin1Char('\n')));
        QVERIFY(output.contains(QStringLiteral("Installation completed: ") + target));
        QVERIFY(output.contains(QLatin1String("exitCode: 0")));
    }

    // An update replaces the item's folder whole once the new one is complete; a failure at any
    // point before leaves the previous version as it was, and no staging folder behind.
    void updateSwapsOrLeavesThePreviousVersion_data()
    {
        QTest::addColumn<QString>("targetFolder");
        QTest::addColumn<bool>("damaged");
        // Each target is used by a sound and a damaged archive, so both ways are checked for the
        // swap and for leaving things alone.
        QTest::newRow("in-process") << QStringLiteral("staged/TallowMereData") << false;
        QTest::newRow("in-process, damaged") << QStringLiteral("staged/TallowMereData") << true;
        QTest::newRow("elevated") << QStringLiteral("Program Files/staged/Common Files/Adobe/CEP/extensions") << false;
        QTest::newRow("elevated, damaged") << QStringLiteral("Program Files/staged/Common Files/Adobe/CEP/extensions")
                                           << true;
    }

    void updateSwapsOrLeavesThePreviousVersion()
    {
        QFETCH(QString, targetFolder);
        QFETCH(bool, damaged);
        const QString target = path(targetFolder);
        configureProgramFilesFor(target);
        // Rows share a target, and the row before left a new version there; each must begin from
        // the same previous version.
        QDir(target).removeRecursively();
        // Exists only in the previous version. If the update merged into the folder instead of
        // replacing it, this file would survive.
        QVERIFY(writeFile(target + "/PackA/old-only.txt", "old"));
        QVERIFY(writeFile(target + "/PackA/same.txt", "old"));
        QVERIFY(writeFile(target + "/PackB/b.txt", "other item"));
        const QString zip = path(QStringLiteral("update.zip"));
        // The phrase has 39 characters, so 30 repeats give 1,170 bytes, a pattern that can be
        // found again in the finished archive.
        const QByteArray payload = QByteArray("payload long enough to find and damage ").repeated(30);
        // The last flag stores big.bin uncompressed. The search for its plain bytes below relies
        // on that. It is also the last entry, so the damage shows up only after the other files
        // have been read.
        QVERIFY(writeZip(zip, {{QStringLiteral("PackA/same.txt"), "new"},
                               {QStringLiteral("PackA/new-only.txt"), "new"},
                               {QStringLiteral("PackA/big.bin"), payload, false, true}}));
        if (damaged) {
            QByteArray bytes = contentOf(zip);
            // Offset 7 in the phrase is the space after "payload"; flipping bit 0x20 turns it into
            // a zero byte. Length and headers stay as they were, so only the content disagrees
            // with its checksum.
            bytes[bytes.indexOf(payload.left(40)) + 7] ^= 0x20;
            QVERIFY(writeFile(zip, bytes));
        }
        const QStringList all = QStringList{QStringLiteral("PackA"), QStringLiteral("PackB")};
        if (damaged) {
            failureOf<Error>(ZipExtractor::extract(zip, target));
            // new-only.txt is missing and old-only.txt still there: not even the entries that were
            // read without trouble have reached the installed folder.
            QCOMPARE(entriesOf(target + "/PackA"), (QStringList{QStringLiteral("old-only.txt"), QStringLiteral("same.txt")}));
            QCOMPARE(contentOf(target + "/PackA/same.txt"), QByteArray("old"));
        } else {
            const QStringList files = awaitTask(ZipExtractor::extract(zip, target));
            QCOMPARE(files.size(), 3);
            QCOMPARE(entriesOf(target + "/PackA"),
                     (QStringList{QStringLiteral("big.bin"), QStringLiteral("new-only.txt"), QStringLiteral("same.txt")}));
            QCOMPARE(contentOf(target + "/PackA/same.txt"), QByteArray("new"));
        }
        // Holds in both cases, since only the top-level folders named in the archive are replaced.
        QCOMPARE(contentOf(target + "/PackB/b.txt"), QByteArray("other item"));
        QCOMPARE(entriesOf(target), all);
    }

    // The archive is read in blocks of its own: entries that start, end or lie whole across a
    // block's edge, and reads larger than a block, come out byte for byte.
    void entriesAcrossReadBlocks()
    {
        const QString target = path(QStringLiteral("blocks/TallowMereData"));
        QDir(target).removeRecursively();
        std::vector<FixtureEntry> entries;
        QByteArray noise;
        // A fixed seed makes the bytes the same in each run. The 32-bit product wraps around by
        // design, and the top byte is taken because the low bits of such a generator repeat after
        // short periods. Noise hardly shrinks, so compressed entries stay about as large as their
        // content.
        quint32 state = 7;
        for (int i = 0; i < 3 * 1024 * 1024 + 4099; ++i) {
            state = state * 1664525u + 1013904223u;
            noise.append(char(state >> 24));
        }
        // Stored and compressed, small and larger than a block, in an order that crosses edges.
        const QList<qsizetype> sizes{1, 700 * 1024, 1024 * 1024 + 17, 5, 2 * 1024 * 1024 + 3, 333 * 1024};
        // Moves on by the entry's size plus 4,096, so that entries get different stretches of the
        // noise and a mix-up between them would show.
        qsizetype offset = 0;
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            // The remainder keeps the slice inside the noise of 3,149,827 bytes. For the entry of
            // 2,097,155 bytes the offset is 1,781,783; modulo 1,052,672 that gives 729,111, and
            // the slice ends at 2,826,266. Each size must stay below the length of the noise, or
            // the divisor would be zero or negative.
            const QByteArray content = noise.mid(offset % (noise.size() - sizes.at(i)), sizes.at(i));
            offset += sizes.at(i) + 4096;
            // Entries with an even index are stored, the others compressed, so both kinds occur
            // among the small and the large sizes.
            entries.push_back({QStringLiteral("Pack/f%1.bin").arg(i), content, false, i % 2 == 0});
        }
        const QString zip = path(QStringLiteral("blocks.zip"));
        QVERIFY(writeZip(zip, entries));
        awaitTask(ZipExtractor::extract(zip, target));
        for (const FixtureEntry &entry : entries)
            QVERIFY2(contentOf(target + QLatin1Char('/') + entry.name) == entry.content, qPrintable(entry.name));
    }

    // Where the order cannot change the result, files are written by more than one thread: an
    // archive whose consecutive entries go to different folders comes out whole and listed in
    // archive order; a name given twice keeps its last content; an entry that inflates past its
    // size among many fails the install, names that entry and leaves the previous version as it was.
    void manyFilesAcrossFolders_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("interleaved folders") << QStringLiteral("plain");
        QTest::newRow("a name twice") << QStringLiteral("twice");
        QTest::newRow("a size lie among many") << QStringLiteral("lie");
    }

    void manyFilesAcrossFolders()
    {
        QFETCH(QString, kind);
        const QString target = path(QStringLiteral("many/TallowMereData"));
        QDir(target).removeRecursively();
        // Lies inside the folder being replaced: it must be gone after a successful install and be
        // the only thing left after a failed one.
        QVERIFY(writeFile(target + "/Pack/previous.txt", "previous"));
        std::vector<FixtureEntry> entries;
        constexpr int count = 240;
        for (int i = 0; i < count; ++i) {
            // Text and noise, compressed and stored, in 6 × 4 folders visited in turn.
            QByteArray content = QByteArray::number(i).repeated(200 + i);
            // Overwrites every third content in place with bytes that depend on position and
            // index; the length stays. As storing goes by i % 2, text and noise each occur both
            // stored and compressed.
            if (i % 3 == 0)
                for (qsizetype at = 0; at < content.size(); ++at)
                    content[at] = char((at * 131 + i * 7) ^ (at >> 3));
            // i % 6 and i % 4 repeat together after 12 entries, so 12 folders get 20 files each
            // and two consecutive entries never share one. The running number keeps the names
            // unique.
            entries.push_back({QStringLiteral("Pack/d%1/s%2/f%3.dat").arg(i % 6).arg(i % 4).arg(i), content, false, i % 2 == 0});
        }
        // Entry 5 is "Pack/d5/s1/f5.dat". Its second copy goes to the very end, so a writer that
        // let the order slip could leave the earlier content in place.
        if (kind == QLatin1String("twice"))
            entries.push_back({entries.at(5).name, "the last one"});
        const QString zip = path(QStringLiteral("many.zip"));
        QVERIFY(writeZip(zip, entries));
        if (kind == QLatin1String("lie")) {
            // Entry 121 is compressed, as its index is odd, and really holds "121" 321 times, 963
            // bytes. With 10 declared, inflating it must stop with an error in the middle of the
            // other files.
            QVERIFY(setDeclaredSize(zip, entries.at(count / 2 + 1).name, 10));
            const QString failure = failureOf<Error>(ZipExtractor::extract(zip, target));
            QVERIFY2(failure.contains(QStringLiteral("inflates past the 10 bytes")), qPrintable(failure));
            // Nothing of the 240 entries may be visible, even those finished before the failure.
            QCOMPARE(entriesOf(target + "/Pack"), QStringList{QStringLiteral("previous.txt")});
            return;
        }
        const QStringList files = awaitTask(ZipExtractor::extract(zip, target));
        // Still 240 in the "twice" row, though that archive has 241 entries: the repeated name
        // keeps its first place in the list.
        QCOMPARE(files.size(), count);
        for (int i = 0; i < count; ++i) {
            const FixtureEntry &entry = entries.at(i);
            QCOMPARE(files.at(i), target + QLatin1Char('/') + entry.name);
            const QByteArray expected = kind == QLatin1String("twice") && i == 5 ? QByteArray("the last one") : entry.content;
            QVERIFY2(contentOf(files.at(i)) == expected, qPrintable(entry.name));
        }
        QVERIFY(!QFile::exists(target + "/Pack/previous.txt"));
    }

    // The record is written while the previous version still waits in the staging folder; a
    // record that cannot be written puts it back, so the files and the record never disagree. The
    // helper has already let the previous version go, so there the user is told how things stand.
    void failedRecordPutsThePreviousVersionBack_data()
    {
        QTest::addColumn<QString>("targetFolder");
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("recordFails");
        QTest::newRow("update, recorded") << QStringLiteral("record/TallowMereData") << true << false;
        QTest::newRow("update, record fails") << QStringLiteral("record/TallowMereData") << true << true;
        QTest::newRow("new item, record fails") << QStringLiteral("record/TallowMereData") << false << true;
        QTest::newRow("elevated, record fails")
            << QStringLiteral("Program Files/record/Common Files/Adobe/CEP/extensions") << true << true;
    }

    void failedRecordPutsThePreviousVersionBack()
    {
        QFETCH(QString, targetFolder);
        QFETCH(bool, previous);
        QFETCH(bool, recordFails);
        const QString target = path(targetFolder);
        // Follows from the row's folder and decides which outcome is expected after a failed
        // record: undone in this process, kept when the helper did the work.
        const bool elevated = targetFolder.startsWith(QLatin1String("Program Files"));
        configureProgramFilesFor(target);
        QDir(target).removeRecursively();
        QVERIFY(writeFile(target + "/PackB/b.txt", "other item"));
        if (previous)
            QVERIFY(writeFile(target + "/PackA/old-only.txt", "old"));
        const QString zip = path(QStringLiteral("record.zip"));
        QVERIFY(writeZip(zip, {{QStringLiteral("PackA/v.txt"), "new"}, {QStringLiteral("PackA/sub/w.txt"), "new"}}));
        // The name follows from the target and the top-level entries, so it can be worked out
        // before the install and looked for while it runs.
        const QString stage = StagedInstall::stagingFolder(target, {QStringLiteral("PackA")});

        QStringList recorded;
        bool stagedWhileRecording = false;
        // Called by the extractor once the files are in place. It writes to locals by reference,
        // so those and the closure itself must live until the task has finished; both branches
        // below wait for it.
        ZipExtractor::RecordStep record = [&](QStringList files, bool undoable) -> QCoro::Task<> {
            // Set before anything can throw, so that the list can be compared in the failing rows
            // too.
            recorded = files;
            // Expected are true for an install in this process and false for the helper's. Equal
            // values mean the wrong flag, and the text thrown then matches none of the expected
            // ones.
            if (undoable == elevated)
                throw Error(QStringLiteral("only an install in this process can be undone"));
            stagedWhileRecording = QFileInfo::exists(stage);
            // The new version is in place while the record is written.
            if (contentOf(target + "/PackA/v.txt") != "new")
                throw Error(QStringLiteral("the new version is not in place"));
            if (recordFails)
                throw FileSystemError(QStringLiteral("No space left on device"));
            // Nothing else in the body waits, so this statement is what makes the lambda a
            // coroutine. That in turn lets the task carry the errors thrown above to whoever
            // awaits it.
            co_return;
        };
        const QStringList expectedFiles{target + "/PackA/v.txt", target + "/PackA/sub/w.txt"};
        if (!recordFails) {
            QCOMPARE(awaitTask(ZipExtractor::extract(zip, target, {}, record)), expectedFiles);
            QVERIFY(stagedWhileRecording);
            QCOMPARE(entriesOf(target + "/PackA"), (QStringList{QStringLiteral("sub"), QStringLiteral("v.txt")}));
        } else {
            const QString failure = failureOf<Error>(ZipExtractor::extract(zip, target, {}, record));
            QCOMPARE(recorded, expectedFiles);
            if (elevated) {
                // The new files stay, so the message has to say that only the record is missing,
                // with the cause in brackets.
                QVERIFY2(failure.contains(QLatin1String("could not be saved (No space left on device)")), qPrintable(failure));
                QCOMPARE(contentOf(target + "/PackA/v.txt"), QByteArray("new"));
            } else {
                // Here the original error comes through word for word, since after the undo there
                // is nothing to add.
                QCOMPARE(failure, QStringLiteral("No space left on device"));
                QVERIFY(stagedWhileRecording);
                // Undoing an update brings the old folder back; undoing a first install leaves no
                // folder at all.
                if (previous)
                    QCOMPARE(entriesOf(target + "/PackA"), QStringList{QStringLiteral("old-only.txt")});
                else
                    QVERIFY(!QFileInfo::exists(target + "/PackA"));
            }
        }
        QCOMPARE(contentOf(target + "/PackB/b.txt"), QByteArray("other item"));
        // The staging folder is gone after success, after an undo and after the helper's install
        // alike.
        QVERIFY(!QFileInfo::exists(stage));
    }

    // Which staging folder an installed item's files point to: the top-level entries below the
    // target folder, whatever the order and the separators.
    void stagingFolderOfInstalledFiles_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("entries"); // empty: no staging folder
        QTest::addColumn<bool>("windows");
        QTest::newRow("one folder") << "/x/ext" << QStringList{"/x/ext/A/1", "/x/ext/A/b/2"} << QStringList{"A"} << false;
        // The files come as B.txt, then A, and the target ends with a slash; neither may change
        // the name that results.
        QTest::newRow("two entries, any order")
            << "/x/ext/" << QStringList{"/x/ext/B.txt", "/x/ext/A/1"} << QStringList{"A", "B.txt"} << false;
        // The second path resolves to "/x/A/1", outside the target although it begins with it, and
        // the third is the target itself, which names no entry below it.
        QTest::newRow("outside the target is passed over")
            << "/x/ext" << QStringList{"/x/other/A/1", "/x/ext/../A/1", "/x/ext"} << QStringList{} << false;
        // Both files lead to the one entry A, so the same folder spelled in two ways must not
        // count twice.
        QTest::newRow("Windows, either separator, any case")
            << R"(C:\Program Files\ext)" << QStringList{R"(c:\program files\EXT\A\1)", "C:/Program Files/ext/A/2"}
            << QStringList{"A"} << true;
    }

    void stagingFolderOfInstalledFiles()
    {
        QFETCH(QString, target);
        QFETCH(QStringList, files);
        QFETCH(QStringList, entries);
        QFETCH(bool, windows);
        const QString stage =
            StagedInstall::stagingFolderOfFiles(target, files, windows ? PathStyle::Windows : PathStyle::Posix);
        // Compares with the name made from the entries directly: recovery can find a staging
        // folder only if both functions arrive at the same one. An empty string means there is
        // none.
        QCOMPARE(stage, entries.isEmpty() ? QString() : StagedInstall::stagingFolder(target, entries));
    }

    // What a killed install left, found by the next install of the same item or at start.
    void leftoversAreFinishedOrUndone_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QByteArray>("expected"); // PackA/v.txt afterwards; empty: no PackA
        // The rows follow the order of an install. Until the swap is marked as done the previous
        // state wins, even if the new version already stands in its place; after that the new one
        // does.
        QTest::newRow("extraction cut short") << "extracting" << QByteArray("old");
        QTest::newRow("previous moved aside") << "old moved" << QByteArray("old");
        QTest::newRow("new moved in") << "new moved" << QByteArray("old");
        QTest::newRow("new item moved in") << "new item moved" << QByteArray();
        QTest::newRow("swap complete") << "done" << QByteArray("new");
    }

    void leftoversAreFinishedOrUndone()
    {
        QFETCH(QString, state);
        QFETCH(QByteArray, expected);
        const QString target = path(QStringLiteral("leftover/TallowMereData"));
        QDir(target).removeRecursively();
        // Builds by hand what an install leaves: "new" holds the extracted version, "old" the one
        // moved aside, "swap" the names to exchange, and "done" marks the end.
        const QString stage = StagedInstall::stagingFolder(target, {QStringLiteral("PackA")});
        QVERIFY(QFileInfo(stage).fileName().startsWith(QLatin1String(".mosswick-staging-")));
        QCOMPARE(QFileInfo(stage).path(), target);
        QVERIFY(writeFile(target + "/PackB/b.txt", "other item"));
        if (state != "new item moved")
            QVERIFY(writeFile(target + "/PackA/v.txt", "old"));
        QVERIFY(writeFile(stage + "/new/PackA/v.txt", "new"));
        QVERIFY(QDir().mkpath(stage + "/old"));
        // The list exists in all states after extraction, since it has to be there before the
        // first move. Its second line leads out of the folder it is resolved in; from the staging
        // folder it would reach PackB, which must come through untouched.
        if (state != "extracting")
            QVERIFY(writeFile(stage + "/swap", "PackA\n../PackB\n"));
        // Comes before the move of the new version, because a rename does not replace a folder
        // that is already there.
        if (state == "old moved" || state == "new moved" || state == "done")
            QVERIFY(QDir().rename(target + "/PackA", stage + "/old/PackA"));
        if (state == "new moved" || state == "new item moved" || state == "done")
            QVERIFY(QDir().rename(stage + "/new/PackA", target + "/PackA"));
        if (state == "done")
            QVERIFY(writeFile(stage + "/done", ""));

        // Gets only the target folder and has to find the leftover by itself, as at program start.
        StagedInstall::recoverAll(target);
        QCOMPARE(QFileInfo::exists(target + "/PackA"), !expected.isEmpty());
        if (!expected.isEmpty())
            QCOMPARE(contentOf(target + "/PackA/v.txt"), expected);
        QCOMPARE(contentOf(target + "/PackB/b.txt"), QByteArray("other item"));
        QVERIFY(!QFileInfo::exists(stage));

        // The next install of the item over a leftover of its own.
        QVERIFY(writeFile(stage + "/new/PackA/partial.txt", "partial"));
        // The partial file written above sits where this install does its own staging, as target
        // and entry are the same. If the leftover were not cleared first, partial.txt would be
        // moved in along with the new version.
        const QString zip = path(QStringLiteral("leftover.zip"));
        QVERIFY(writeZip(zip, {{QStringLiteral("PackA/v.txt"), "newest"}}));
        awaitTask(ZipExtractor::extract(zip, target));
        QCOMPARE(entriesOf(target + "/PackA"), QStringList{QStringLiteral("v.txt")});
        QCOMPARE(contentOf(target + "/PackA/v.txt"), QByteArray("newest"));
        QCOMPARE(entriesOf(target), (QStringList{QStringLiteral("PackA"), QStringLiteral("PackB")}));
    }

    // With the Windows style the folder's path alone decides; with the Posix style a folder that
    // is not writable needs elevation as well.
    void elevationRule_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<bool>("expected");
        const int windows = int(PathStyle::Windows);
        const int posix = int(PathStyle::Posix);
        QTest::newRow("x86 CEP") << "C:\\Program Files (x86)\\Common Files\\Adobe\\CEP\\extensions" << windows << true << true;
        QTest::newRow("any case") << "c:\\PROGRAM FILES\\Adobe" << windows << true << true;
        QTest::newRow("user data") << "C:\\Users\\ann\\AppData\\Roaming\\TallowMereData" << windows << true << false;
        // Not writable and still no elevation, as the path is not below a program folder.
        QTest::newRow("windows ignores writability") << "D:\\Locked" << windows << false << false;
        // "ProgramFiles" without the space is an ordinary folder name and must not match.
        QTest::newRow("no space") << "C:\\ProgramFiles\\x" << windows << true << false;
        QTest::newRow("posix program files") << "/tmp/x/Program Files/y" << posix << true << true;
        QTest::newRow("posix not writable") << "/opt/Common Files" << posix << false << true;
        QTest::newRow("posix writable") << "/home/ann/.local/share/TallowMereData" << posix << true << false;
    }

    void elevationRule()
    {
        QFETCH(QString, folder);
        QFETCH(int, style);
        QFETCH(bool, writable);
        QFETCH(bool, expected);
        // Writability is passed in and not looked up, so the rows can use folders that do not
        // exist on the machine running the test.
        QCOMPARE(ZipExtractor::needsElevation(folder, PathStyle(style), writable), expected);
    }

    void installedFilePaths_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("expected");
        const int windows = int(PathStyle::Windows);
        // Only the joint between folder and entry depends on the style; the slashes inside the
        // entry stay as they are.
        QTest::newRow("backslash added") << "C:\\ext" << "com.a/CSXS/m.xml" << windows << "C:\\ext\\com.a/CSXS/m.xml";
        QTest::newRow("no second backslash") << "C:\\ext\\" << "a.txt" << windows << "C:\\ext\\a.txt";
        // Only a backslash at the end counts as a separator here, so one is added after the slash.
        // The expected text fixes this exact spelling.
        QTest::newRow("a slash is not a backslash") << "C:/ext/" << "a.txt" << windows << "C:/ext/\\a.txt";
        QTest::newRow("posix") << "/opt/ext" << "a/b" << int(PathStyle::Posix) << "/opt/ext/a/b";
    }

    void installedFilePaths()
    {
        QFETCH(QString, folder);
        QFETCH(QString, entry);
        QFETCH(int, style);
        QFETCH(QString, expected);
        QCOMPARE(ZipExtractor::installedFilePath(folder, entry, PathStyle(style)), expected);
    }

    void writabilityOfMissingFolders()
    {
        // None of the three folders exists, so the answer has to come from the nearest one that
        // does, the writable temporary folder.
        QVERIFY(ZipExtractor::isWritableByUser(path(QStringLiteral("not/yet/there"))));
        QVERIFY(writeFile(path(QStringLiteral("plainfile")), "x"));
        // The file itself can be written, but no folder can be made below a file, so the path has
        // to count as not writable.
        QVERIFY(!ZipExtractor::isWritableByUser(path(QStringLiteral("plainfile/below"))));
    }
};

// Supplies a main function with a core application, so the tests need no display. The include
// after it brings in the generated meta-object code, needed because the Q_OBJECT class is defined
// in a source file.
QTEST_GUILESS_MAIN(TestExtraction)
#include "test_install_extraction.moc"
