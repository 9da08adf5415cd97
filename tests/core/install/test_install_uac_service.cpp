/*
 * Tests how an install or a removal is run with extra rights: the command line built for each
 * platform, what its exit code means, and how one run's outcome is divided among several archives.
 * The command builders are compared as plain values, while most other slots start real processes,
 * in some cases through the script of promptStandIn(), which counts prompts. Since an item may
 * also count as installed by what is on disk, the archive comparison and its CRC-32 are tested
 * here too. The slots share one temporary root, the process environment and the executable path
 * held by UacService, so a slot that changes one of the last two has to put it back.
 */
#include "core/errors.h"
#include "core/log/log_service.h"
#include "core/install/archive_in_place.h"
#include "core/install/elevation_batch.h"
#include "core/install/zip_extractor.h"
#include "core/install/uac_service.h"
#include "core/platform/sha256_digest.h"
#include "engine_test_support.h"
#include "console_capture.h"
#include "zip_fixture.h"

#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace mosswick;
using namespace mosswick::test;

class TestUacService : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so files of one slot are still there in the next. Slots
    // that judge by the contents of extensions() therefore empty it first.
    QTemporaryDir m_root;

    // Has to stay below the folder that initTestCase() exports as ProgramFiles, because the
    // started helper inherits that variable and works out its permitted folder from it.
    QString extensions() const { return m_root.filePath(QStringLiteral("Program Files/Common Files/Adobe/CEP/extensions")); }

    // Stands in for the consent prompt in front of the helper: counts each start in "prompts", and
    // as "mode" says declines (exits as pkexec does then), runs the helper with its standard
    // error lost (as a Windows start gives nothing of it back), or just runs it.
    QString promptStandIn()
    {
        const QString script = m_root.filePath(QStringLiteral("prompt/helper.sh"));
        const QString folder = m_root.filePath(QStringLiteral("prompt"));
        // Both paths are filled in by one arg() call, so a "%2" inside the folder name would not
        // be replaced by mistake. The final exec makes the helper's exit code that of the script,
        // and a missing mode file leaves the mode empty, which simply runs the helper.
        const QByteArray text = QStringLiteral("#!/bin/sh\n"
                                               "echo prompt >> '%1/prompts'\n"
                                               "mode=$(cat '%1/mode' 2>/dev/null)\n"
                                               "[ \"$mode\" = decline ] && exit 126\n"
                                               "[ \"$mode\" = quiet ] && exec '%2' \"$@\" 2>/dev/null\n"
                                               "exec '%2' \"$@\"\n")
                                    .arg(folder, QStringLiteral(MOSSWICK_EXECUTABLE))
                                    .toUtf8();
        // QVERIFY cannot be used in a function that returns a value, so an empty path reports the
        // failure and the callers check for it.
        if (!writeFile(script, text))
            return {};
        // The script is started as a program of its own, which needs the execute permission.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return script;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // Set before the log is initialized and before a child process starts, so that both this
        // process and its children keep their state below the temporary root.
        qputenv("XDG_STATE_HOME", m_root.filePath(QStringLiteral("state")).toLocal8Bit());
        qputenv("ProgramFiles", m_root.filePath(QStringLiteral("Program Files")).toLocal8Bit());
        UacService::setExecutablePath(QStringLiteral(MOSSWICK_EXECUTABLE));
    }

    // The exact PowerShell command Windows is given, whatever the paths contain.
    void windowsCommand()
    {
        // The path holds a blank, an apostrophe and a dollar sign. Within PowerShell's single
        // quotes only the apostrophe needs care and is doubled; the dollar sign stays plain text.
        const QString executable = QStringLiteral("C:\\Program Files\\Mosswick's $app\\Mosswick.exe");
        // The output path ends in a backslash on purpose. In front of the closing double quote it
        // has to be doubled, or the started program would read backslash and quote as a literal
        // quote and run the arguments together.
        const QStringList arguments =
            UacService::installArguments(QStringLiteral("C:\\Users\\a b\\Temp\\download_1.zip"),
                                         QStringLiteral("C:\\Program Files (x86)\\Common Files\\Adobe\\CEP\\extensions\\"));
        const UacService::Command command =
            UacService::elevationCommand(executable, arguments, PathStyle::Windows, false, QStringLiteral("C:\\Windows"));
        // By its absolute path: a bare name is looked up in the application's and the current folder first.
        QCOMPARE(command.program, QStringLiteral("C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"));
        // Just the switch and the script: the whole script is one argument, line breaks included.
        QCOMPARE(command.arguments.size(), 2);
        QCOMPARE(command.arguments[0], QStringLiteral("-Command"));
        // A declined prompt stops the script with 1223; only the helper's own code can be 0.
        const QString expected = QStringLiteral(
            "$ErrorActionPreference = 'Stop'\n"
            "try { $process = Start-Process -FilePath 'C:\\Program Files\\Mosswick''s $app\\Mosswick.exe' -ArgumentList "
            "'\"--install-helper\"', '\"--mode\"', '\"install\"', '\"--zip-path\"', "
            "'\"C:\\Users\\a b\\Temp\\download_1.zip\"', '\"--output-path\"', "
            "'\"C:\\Program Files (x86)\\Common Files\\Adobe\\CEP\\extensions\\\\\"' -Verb RunAs -Wait -PassThru } "
            "catch { exit 1223 }\n"
            "if ($null -eq $process -or $null -eq $process.ExitCode) { exit 1 }\n"
            "exit $process.ExitCode");
        // Each argument is quoted twice: double quotes for the command line the helper parses,
        // single quotes around them for PowerShell. -PassThru is what yields the process object
        // and -Wait what lets its exit code be read afterwards.
        QCOMPARE(command.arguments[1], expected);
        // Traced by hand: it's "$x" has its double quotes escaped with backslashes, is wrapped in
        // double quotes, then has its apostrophe doubled and is wrapped in single quotes.
        QCOMPARE(UacService::argumentListText({QStringLiteral("it's \"$x\"")}), QStringLiteral("'\"it''s \\\"$x\\\"\"'"));
    }

    void posixCommand()
    {
        // All paths go into one argument joined by commas. The blank in "/opt/a b" needs no
        // quoting, since a POSIX start passes arguments as a list.
        const QStringList arguments = UacService::uninstallArguments({QStringLiteral("/opt/a b"), QStringLiteral("/opt/c")});
        QCOMPARE(arguments, (QStringList{QStringLiteral("--install-helper"), QStringLiteral("--mode"),
                                         QStringLiteral("uninstall"), QStringLiteral("--paths"),
                                         QStringLiteral("/opt/a b,/opt/c")}));
        // The fourth argument says that the process already has the rights, so the executable is
        // started directly and nothing is prompted for.
        const UacService::Command asRoot =
            UacService::elevationCommand(QStringLiteral("/usr/bin/Mosswick"), arguments, PathStyle::Posix, true, QString());
        QCOMPARE(asRoot.program, QStringLiteral("/usr/bin/Mosswick"));
        QCOMPARE(asRoot.arguments, arguments);
        const UacService::Command asUser =
            UacService::elevationCommand(QStringLiteral("/usr/bin/Mosswick"), arguments, PathStyle::Posix, false, QString());
        // pkexec takes the program to run as its first argument, hence the executable moves in
        // front of the unchanged list.
        QCOMPARE(asUser.program, QStringLiteral("pkexec"));
        QCOMPARE(asUser.arguments, QStringList{QStringLiteral("/usr/bin/Mosswick")} + arguments);
    }

    // Only a normal exit with 0 is success.
    void exitCodeDecides_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("expected");
        QTest::newRow("zero") << QStringList{QStringLiteral("-c"), QStringLiteral("exit 0")} << true;
        QTest::newRow("one") << QStringList{QStringLiteral("-c"), QStringLiteral("exit 1")} << false;
        // 126 is what pkexec returns when the user dismisses its dialog.
        QTest::newRow("declined prompt (pkexec)") << QStringList{QStringLiteral("-c"), QStringLiteral("exit 126")} << false;
        // 1223 on Windows; a POSIX status keeps its low eight bits (199), still not 0.
        QTest::newRow("declined prompt (PowerShell)") << QStringList{QStringLiteral("-c"), QStringLiteral("exit 1223")}
                                                      << false;
        // The shell kills itself, so there is no normal exit at all and the kind of exit has to be
        // looked at as well as the code.
        QTest::newRow("killed") << QStringList{QStringLiteral("-c"), QStringLiteral("kill -9 $$")} << false;
    }

    void exitCodeDecides()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, expected);
        ConsoleCapture console(ConsoleCapture::Quiet);
        QCOMPARE(awaitTask(UacService::runWithElevation(QStringLiteral("/bin/sh"), arguments)), expected);
        // The arguments are also printed, in the quoted form of argumentListText(): -c appears as
        // '"-c"'.
        QVERIFY(console.text().startsWith(QLatin1String("argsString: '\"-c\"', ")));
    }

    void unstartableProgramRaises()
    {
        // A program that cannot be started raises an Error, which keeps it apart from the plain
        // false of a run that started and did not succeed.
        const QString failure =
            failureOf<Error>(UacService::runWithElevation(m_root.filePath(QStringLiteral("missing")), {}));
        QVERIFY2(failure.startsWith(QLatin1String("Cannot start")), qPrintable(failure));
    }

    void helperRemovesPaths()
    {
        const QString extensions = m_root.filePath(QStringLiteral("Program Files/Common Files/Adobe/CEP/extensions"));
        // The folder name carries an apostrophe, a blank and a dollar sign all the way through a
        // real run, where a quoting slip would name another path.
        const QString folder = extensions + QStringLiteral("/com.it's $x");
        QVERIFY(writeFile(folder + QStringLiteral("/a/b.txt"), "b"));
        QVERIFY(awaitTask(UacService::uninstallWithElevation({folder})));
        QVERIFY(!QFileInfo::exists(folder));
        // Only the listed folder goes, not the one that holds it.
        QVERIFY(QFileInfo::exists(extensions));
    }

    // The digest the application verified travels with the install form; without one the form is
    // the plain seven arguments.
    void installArgumentsCarryTheDigest()
    {
        // 64 characters is the length of a SHA-256 digest in hexadecimal; the text is passed along
        // and nothing is computed from it here.
        const QString digest(64, QLatin1Char('a'));
        QCOMPARE(UacService::installArguments(QStringLiteral("/t/a.zip"), QStringLiteral("/x"), digest),
                 (QStringList{QStringLiteral("--install-helper"), QStringLiteral("--mode"), QStringLiteral("install"),
                              QStringLiteral("--zip-path"), QStringLiteral("/t/a.zip"), QStringLiteral("--output-path"),
                              QStringLiteral("/x"), QStringLiteral("--sha256"), digest}));
        QCOMPARE(UacService::installArguments(QStringLiteral("/t/a.zip"), QStringLiteral("/x")).size(), 7);
    }

    // The helper with rights logs into a folder of its own; what it wrote during the run, whole
    // lines only, reaches the user's log afterwards, and nothing written before the run.
    void helperEntriesAreCopiedIntoTheUsersLog()
    {
        const QString helperLogs = m_root.filePath(QStringLiteral("helper-logs"));
        // Already in the helper's log when the run starts. Copying therefore has to begin at the
        // end the file had then, not at its first byte.
        QVERIFY(writeFile(helperLogs + QStringLiteral("/mosswick.log"), "[old] before the run\n"));
        // Tells the service where the helper's log is. It is unset right after the run, so that
        // later slots in this process do not read from that folder.
        qputenv("MOSSWICK_HELPER_LOG_DIR", helperLogs.toLocal8Bit());
        LogService &log = LogService::instance();
        log.initialize();
        QVERIFY(log.isInitialized());
        // The shell plays the helper and appends two whole lines and a third without a line end.
        // The ">>" matters: overwriting the file would lose the earlier line this test relies on.
        const QString script = QStringLiteral("printf '[h] first\\n[h] second\\n[h] partial' >> '%1/mosswick.log'").arg(helperLogs);
        ConsoleCapture console(ConsoleCapture::Quiet);
        QVERIFY(awaitTask(UacService::runWithElevation(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script})));
        qunsetenv("MOSSWICK_HELPER_LOG_DIR");
        QFile userLog(log.logFile());
        QVERIFY(userLog.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(userLog.readAll());
        QVERIFY2(text.contains(QStringLiteral("[h] first\n[h] second\n")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("before the run")));
        QVERIFY(!text.contains(QStringLiteral("partial")));
    }

    // --paths is split at commas by the helper, so such a path would name other paths.
    void pathWithCommaIsRefused()
    {
        // The joined argument reads "<root>/x,<root>/victim". Split at the comma, its second piece
        // would be this very folder, which is why the file in it must survive.
        const QString victim = m_root.filePath(QStringLiteral("victim"));
        QVERIFY(writeFile(victim + QStringLiteral("/keep.txt"), "k"));
        const QString failure =
            failureOf<Error>(UacService::uninstallWithElevation({m_root.filePath(QStringLiteral("x,")) + victim}));
        QVERIFY2(failure.contains(QLatin1String("comma")), qPrintable(failure));
        QVERIFY(QFileInfo::exists(victim + QStringLiteral("/keep.txt")));
    }

    // Every archive in one helper run: one prompt however many items; an item is installed when the
    // run says so or, failing that, when its files are on disk; a failed one carries the helper's
    // reason where its standard error could be read, else the cancelled-or-failed text.
    void installAllInOneRun_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("refused"); // how the second of three items is refused
        QTest::addColumn<bool>("firstInPlace"); // the first item's files are already there
        QTest::addColumn<QList<bool>>("installed");
        QTest::addColumn<QString>("secondFailure"); // "{failed}": the cancelled-or-failed text
        // An empty mode runs the helper plainly, and an empty failure means the second item is
        // expected to go in.
        QTest::newRow("all go in") << "" << "" << false << QList<bool>{true, true, true} << "";
        QTest::newRow("one refused, with its reason")
            << "" << "digest" << false << QList<bool>{true, false, true} << "the archive changed after download";
        // With standard error lost there is no reason to pass on, so the first and third items are
        // told from the second by their files on disk.
        QTest::newRow("one refused, nothing read back")
            << "quiet" << "climb" << false << QList<bool>{true, false, true} << "{failed}";
        QTest::newRow("declined") << "decline" << "" << false << QList<bool>{false, false, false} << "{failed}";
        // Nothing runs at all here, yet the first item counts as installed because its files
        // already match its archive.
        QTest::newRow("declined, one already in place")
            << "decline" << "" << true << QList<bool>{true, false, false} << "{failed}";
    }
    void installAllInOneRun()
    {
        QFETCH(QString, mode);
        QFETCH(QString, refused);
        QFETCH(bool, firstInPlace);
        QFETCH(QList<bool>, installed);
        QFETCH(QString, secondFailure);
        // Files left by the previous row would make its items count as installed, since the disk
        // is consulted.
        QDir(extensions()).removeRecursively();
        const QString prompt = promptStandIn();
        QVERIFY(!prompt.isEmpty());
        // The script appends to this file, so it has to start out absent for the count to be that
        // of this row.
        QFile::remove(m_root.filePath(QStringLiteral("prompt/prompts")));
        QVERIFY(writeFile(m_root.filePath(QStringLiteral("prompt/mode")), mode.toUtf8()));
        UacService::setExecutablePath(prompt);
        // A failing QVERIFY returns from the slot at once; the guard restores the helper's path on
        // that way out too.
        const auto restore = qScopeGuard([] { UacService::setExecutablePath(QStringLiteral(MOSSWICK_EXECUTABLE)); });

        QList<HelperInstall> items;
        QVERIFY(QDir().mkpath(m_root.filePath(QStringLiteral("downloads"))));
        for (const QString &name : {QStringLiteral("com.a"), QStringLiteral("com.b"), QStringLiteral("com.c")}) {
            // The blank and the apostrophe in the name have to survive the command line of the
            // combined run.
            const QString zip = m_root.filePath(QStringLiteral("downloads/%1's plugin.zip").arg(name));
            QVERIFY(writeZip(zip, {{name + QStringLiteral("/"), {}},
                                   {name + QStringLiteral("/index.html"), name.toUtf8() + " new"},
                                   {name + QStringLiteral("/CSXS/manifest.xml"), QByteArray("<m/>").repeated(100)}}));
            items.append({zip, extensions(), QString::fromLatin1(Sha256Digest::ofFile(zip))});
        }
        // Sixty-four zeros have the form of a digest, so the item is refused for not matching and
        // not for being malformed.
        if (refused == "digest")
            items[1].sha256 = QString(64, QLatin1Char('0'));
        else if (refused == "climb")
            QVERIFY(writeZip(items[1].zipPath, {{"com.b/index.html", "x"}, {"../escaped.txt", "x"}}));
        // Both files are written with exactly the bytes packed above, as a difference in size or
        // CRC-32 would make the item count as not in place.
        if (firstInPlace) {
            QVERIFY(writeFile(extensions() + "/com.a/index.html", "com.a new"));
            QVERIFY(writeFile(extensions() + "/com.a/CSXS/manifest.xml", QByteArray("<m/>").repeated(100)));
        }

        ConsoleCapture console(ConsoleCapture::Quiet);
        const QList<ElevatedInstallResult> results = awaitTask(UacService::installAllWithElevation(items));
        // The count is taken for every row, so a declined prompt is not followed by a second one
        // for the remaining items.
        QCOMPARE(contentOf(m_root.filePath(QStringLiteral("prompt/prompts"))), QByteArray("prompt\n"));
        QCOMPARE(results.size(), 3);
        for (qsizetype i = 0; i < 3; ++i) {
            QCOMPARE(results[i].installed, installed[i]);
            // Either an item is installed or it has a failure text, never both and never neither.
            QCOMPARE(results[i].failure.isEmpty(), installed[i]);
            // The names are built from the index: 0, 1 and 2 give com.a, com.b and com.c, in the
            // order the items were handed in.
            QCOMPARE(QFileInfo::exists(extensions() + "/com." + QChar(char16_t(u'a' + i)) + "/index.html"), installed[i]);
        }
        if (!installed[1]) {
            const QString expected = secondFailure == "{failed}" ? UacService::installFailedText() : secondFailure;
            QVERIFY2(results[1].failure.contains(expected), qPrintable(results[1].failure));
        }
        // The third item fails only in the declined rows, where no helper ran, so its text has to
        // be the general one exactly.
        if (!installed[2])
            QCOMPARE(results[2].failure, UacService::installFailedText());
    }

    // What a run left on disk, read against the archive: every file entry with its size and CRC-32.
    void archiveInPlace_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("as extracted") << "" << true;
        // Only what the archive lists is checked; further files in the same folders do not matter.
        QTest::newRow("other files beside") << "extra" << true;
        QTest::newRow("a file missing") << "missing" << false;
        QTest::newRow("a file of another size") << "size" << false;
        QTest::newRow("same size, other bytes") << "bytes" << false;
        QTest::newRow("a file reached through a link") << "link" << false;
        QTest::newRow("a folder on the way is a link") << "folder link" << false;
        QTest::newRow("an archive an extraction refuses") << "climb" << false;
        QTest::newRow("not an archive") << "text" << false;
    }
    void archiveInPlace()
    {
        QFETCH(QString, change);
        QFETCH(bool, inPlace);
        QTemporaryDir root;
        const QString zip = root.filePath(QStringLiteral("a.zip"));
        const QString output = root.filePath(QStringLiteral("out"));
        const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
        // The same name twice: the later entry is what an extraction leaves.
        QVERIFY(writeZip(zip, {{"com.a/", {}},
                               {"com.a/data.bin", QByteArray("first")},
                               {"com.a/sub/../data.bin", QByteArray("later content")},
                               {"com.a/sub/page.html", QByteArray("<p>").repeated(5000)},
                               {"com.a/empty.txt", {}}}));
        // The entry "com.a/sub/../data.bin" resolves to com.a/data.bin and comes later, so the
        // file must hold "later content" and not "first".
        QVERIFY(writeFile(output + "/com.a/data.bin", "later content"));
        QVERIFY(writeFile(output + "/com.a/sub/page.html", QByteArray("<p>").repeated(5000)));
        QVERIFY(writeFile(output + "/com.a/empty.txt", {}));
        if (change == "extra") {
            QVERIFY(writeFile(output + "/com.a/other.txt", "x"));
        } else if (change == "missing") {
            // The removed file is the empty one: it has no bytes to compare, so its absence has to
            // be noticed for itself.
            QVERIFY(QFile::remove(output + "/com.a/empty.txt"));
        } else if (change == "size") {
            QVERIFY(writeFile(output + "/com.a/data.bin", "later content, longer"));
        } else if (change == "bytes") {
            // Both texts are 13 bytes long, which leaves only the CRC-32 to tell them apart.
            QVERIFY(writeFile(output + "/com.a/data.bin", "LATER content"));
        } else if (change == "link") {
            // The link leads to the very bytes the archive holds. Size and checksum would agree,
            // so the link itself has to be the reason for the refusal.
            QVERIFY(writeFile(elsewhere + "/data.bin", "later content"));
            QVERIFY(QFile::remove(output + "/com.a/data.bin"));
            QVERIFY(QFile::link(elsewhere + "/data.bin", output + "/com.a/data.bin"));
        } else if (change == "folder link") {
            // Here page.html is a plain file with the right content, and only its parent folder is
            // a link. Every folder on the way has to be looked at, not just the last name.
            QVERIFY(writeFile(elsewhere + "/page.html", QByteArray("<p>").repeated(5000)));
            QVERIFY(QDir(output + "/com.a/sub").removeRecursively());
            QVERIFY(QFile::link(elsewhere, output + "/com.a/sub"));
        } else if (change == "climb") {
            // com.a/data.bin still matches its entry; the climbing entry alone decides the answer.
            QVERIFY(writeZip(zip, {{"com.a/data.bin", "later content"}, {"../escaped.txt", "x"}}));
        } else if (change == "text") {
            QVERIFY(writeFile(zip, "not an archive"));
        }
        QCOMPARE(isArchiveInPlace(zip, output, PathStyle::Posix), inPlace);
    }

    void crc32()
    {
        QCOMPARE(crc32Of(QByteArray()), 0u);
        // The standard check value of CRC-32 for these nine digits.
        QCOMPARE(crc32Of(QByteArray("123456789")), 0xCBF43926u);
        // The second argument continues an earlier result, so a file can be read in pieces: "1234"
        // followed by "56789" gives the value of the whole.
        QCOMPARE(crc32Of(QByteArray("56789"), crc32Of(QByteArray("1234"))), 0xCBF43926u);
    }

    // An extraction that needs rights asks the hook it is given instead of starting a run itself:
    // a raise is the install's reason, false the cancelled-or-failed text.
    void extractionAsksItsHook_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("failure"); // empty: installed
        QTest::newRow("installed") << "true" << "";
        QTest::newRow("declined") << "false" << UacService::installFailedText();
        QTest::newRow("refused with a reason") << "raise" << "the archive changed after download";
    }
    void extractionAsksItsHook()
    {
        QFETCH(QString, answer);
        QFETCH(QString, failure);
        const QString zip = m_root.filePath(QStringLiteral("hook/a.zip"));
        QVERIFY(QDir().mkpath(m_root.filePath(QStringLiteral("hook"))));
        QVERIFY(writeZip(zip, {{"com.a/index.html", "a"}}));
        const QString target = m_root.filePath(QStringLiteral("hook/Program Files/extensions"));
        QStringList asked;
        // The captures live in the lambda object and not in the coroutine's frame, so hook has to
        // outlive the task; awaitTask() sees to that by finishing first. The parameters are taken
        // by value and so are kept in the frame.
        ZipExtractor::ElevatedInstall hook = [&asked, answer](QString zipPath, QString targetFolder,
                                                              QString sha256) -> QCoro::Task<bool> {
            asked << zipPath << targetFolder << sha256;
            if (answer == "raise")
                throw Error(QStringLiteral("the archive changed after download"));
            co_return answer == "true";
        };
        if (failure.isEmpty()) {
            // The hook writes nothing, and still the file is listed. After an elevated install the
            // list is made from the archive, not from what is found on disk.
            const QStringList files = awaitTask(ZipExtractor::extract(zip, target, {}, {}, hook));
            QCOMPARE(files, QStringList{target + "/com.a/index.html"});
        } else {
            QCOMPARE(failureOf<Error>(ZipExtractor::extract(zip, target, {}, {}, hook)), failure);
        }
        // Handed the digest of the archive as read, since none was verified before.
        QCOMPARE(asked, (QStringList{zip, target, QString::fromLatin1(Sha256Digest::ofFile(zip))}));
    }

    // Installs of one batch, each through the real extraction, share one helper run.
    void batchedExtractionsShareOneRun()
    {
        QDir(extensions()).removeRecursively();
        const QString prompt = promptStandIn();
        QVERIFY(!prompt.isEmpty());
        QFile::remove(m_root.filePath(QStringLiteral("prompt/prompts")));
        QVERIFY(writeFile(m_root.filePath(QStringLiteral("prompt/mode")), ""));
        UacService::setExecutablePath(prompt);
        const auto restore = qScopeGuard([] { UacService::setExecutablePath(QStringLiteral(MOSSWICK_EXECUTABLE)); });
        QVERIFY(QDir().mkpath(m_root.filePath(QStringLiteral("batch"))));
        const QString good = m_root.filePath(QStringLiteral("batch/good.zip"));
        const QString refused = m_root.filePath(QStringLiteral("batch/refused.zip"));
        QVERIFY(writeZip(good, {{"com.good/index.html", "good"}}));
        QVERIFY(writeZip(refused, {{"com.refused/index.html", "refused"}}));

        auto batch = ElevationBatch::create();
        // Each add() registers one expected install, and its number later ties a hook, or a call
        // of ended(), to it.
        const int first = batch->add();
        const int second = batch->add();
        const int third = batch->add();
        QString goodOutcome;
        QString refusedOutcome;
        // Turns either ending of a task into text that is never empty, which is what the wait
        // below depends on. The outcome is held by reference, so both strings have to stay alive
        // until both tasks have finished.
        const auto run = [](QCoro::Task<QStringList> task, QString &outcome) -> QCoro::Task<> {
            try {
                outcome = (co_await std::move(task)).join(QLatin1Char(','));
            } catch (const Error &error) {
                outcome = QStringLiteral("failed: ") + error.text();
            }
        };
        ConsoleCapture console(ConsoleCapture::Quiet);
        // Not awaited here: the call returns once the extraction waits for the batch, so that the
        // second one can join the same run.
        run(ZipExtractor::extract(good, extensions(), {}, {}, batch->hookFor(first)), goodOutcome);
        // A verified digest that the archive does not have: the helper refuses this one alone.
        run(ZipExtractor::extract(refused, extensions(), QString(64, QLatin1Char('0')), {}, batch->hookFor(second)),
            refusedOutcome);
        // The third install never asks for rights. Reporting it as ended lets the batch go ahead
        // with the other two instead of waiting for it.
        batch->ended(third);
        // Runs the event loop while it waits, and the pending tasks need that loop to get on.
        QTRY_VERIFY(!goodOutcome.isEmpty() && !refusedOutcome.isEmpty());
        QCOMPARE(goodOutcome, extensions() + "/com.good/index.html");
        QCOMPARE(refusedOutcome, QStringLiteral("failed: the archive changed after download"));
        QCOMPARE(contentOf(m_root.filePath(QStringLiteral("prompt/prompts"))), QByteArray("prompt\n"));
        // The batch's own count has to agree with the prompts the script has counted.
        QCOMPARE(batch->helperRuns(), 1);
        QCOMPARE(contentOf(extensions() + "/com.good/index.html"), QByteArray("good"));
        QVERIFY(!QFileInfo::exists(extensions() + "/com.refused"));
    }
};

QTEST_GUILESS_MAIN(TestUacService)
#include "test_install_uac_service.moc"
