/*
 * Tests the elevated helper from the outside: nearly every slot starts the real program in an
 * isolated root and judges it by exit code, output streams, log and what is left on disk.
 * HelperRun supplies the root and the environment, so runs of different slots or rows share
 * nothing. A few slots call the command line functions directly, because the rest of the helper
 * depends on how arguments are paired. Installs are checked for being whole or absent, for staying
 * in the one permitted folder and for the bytes they accept; removals are checked for what they
 * leave alone.
 */
#include "core/install/helper_command_line.h"
#include "core/install/installer_helper.h"
#include "core/install/staged_install.h"
#include "core/platform/sha256_digest.h"
#include "helper_process.h"
#include "zip_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mosswick;
using namespace mosswick::test;

namespace {

// The extensions folder below an isolated root.
constexpr const char *extensionsBelowRoot = "Program Files/Common Files/Adobe/CEP/extensions";

// A missing or unreadable file gives a marker instead of an empty text, so a comparison with an
// empty file cannot pass by accident.
QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

// Creates the folders on the way and replaces earlier content, so a slot can lay out a whole tree
// with nothing but file paths.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Writes the options as one line in the order of their keys, not of the arguments. The expected
// texts have to follow that order: --output-path stands before --zip-path even where it was given
// after it.
QString optionsText(const InstallerHelper::Options &options)
{
    QStringList pairs;
    for (auto it = options.cbegin(); it != options.cend(); ++it)
        pairs.append(it.key() + QLatin1Char('=') + it.value());
    return pairs.join(QLatin1Char(';'));
}

// A fresh per-user root for one run of the helper, with its log.
struct HelperRun
{
    // Has to be declared before env: members are initialized in the order of their declaration,
    // and env is built from this path.
    QTemporaryDir root;
    QProcessEnvironment env = isolatedEnvironment(root.path());

    QString path(const QString &relative) const { return root.path() + QLatin1Char('/') + relative; }
    // The only folder the helper installs into: the plugin extensions folder of its configuration.
    QString extensions() const { return isolatedExtensionsFolder(root.path()); }
    // Starts the built program and waits for it, with this run's environment in place of the
    // caller's.
    ProcessResult run(const QStringList &arguments) const { return runMosswick(arguments, env); }
    QString log() const { return readLog(root.path()); }
    // The base of the log folder, for the user and for a helper run as root alike.
    void setLogBase(const QString &base)
    {
        env.insert("XDG_STATE_HOME", base);
        env.insert("MOSSWICK_HELPER_LOG_DIR", base + "/Mosswick/Logs");
    }
    // The form for a single archive, without a digest. Slots that need a digest or several
    // archives build their own arguments and call run().
    ProcessResult install(const QString &zip, const QString &output) const
    {
        return run({QStringLiteral("--install-helper"), QStringLiteral("--mode"), QStringLiteral("install"),
                    QStringLiteral("--zip-path"), zip, QStringLiteral("--output-path"), output});
    }
};

} // namespace

// Slots with a _data partner run once per row and build a fresh HelperRun each time, so no row
// sees the files of another.
class TestInstallerHelper : public QObject
{
    Q_OBJECT
private slots:
    void parseArgs_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("options");
        QTest::newRow("install form")
            << QStringList{"--install-helper", "--mode", "install", "--zip-path", "C:\\a b.zip", "--output-path", "D:\\x"}
            << "--install-helper=true;--mode=install;--output-path=D:\\x;--zip-path=C:\\a b.zip";
        // An option without a value is stored as the text "true". Several rows further down meet
        // that word again as a mode or as a file name.
        QTest::newRow("flag last") << QStringList{"--mode"} << "--mode=true";
        // An option's name is never taken as the value of the option before it, so --zip-path ends
        // up as "true".
        QTest::newRow("option followed by option")
            << QStringList{"--zip-path", "--output-path", "out"} << "--output-path=out;--zip-path=true";
        QTest::newRow("stray values skipped") << QStringList{"stray", "--mode", "install", "extra"} << "--mode=install";
        QTest::newRow("later wins") << QStringList{"--mode", "a", "--mode", "b"} << "--mode=b";
        // Blanks, quotes and the trailing comma are kept as they are. Splitting a list of paths is
        // left to a later step.
        QTest::newRow("values verbatim") << QStringList{"--paths", " \"a\",b, "} << "--paths= \"a\",b, ";
        // Only two dashes start an option, so a value may begin with a single one.
        QTest::newRow("single dash is a value") << QStringList{"--mode", "-x"} << "--mode=-x";
        QTest::newRow("empty") << QStringList{} << "";
    }
    void parseArgs()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, options);
        QCOMPARE(optionsText(InstallerHelper::parseArgs(arguments)), options);
    }

    void malformedCommandLines_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("errorLine");
        // An absent mode is reported as "null", and one without a value as "true", two rows below.
        QTest::newRow("no mode") << QStringList{"--install-helper"} << "Unknown mode: null";
        QTest::newRow("mode is case-sensitive") << QStringList{"--install-helper", "--mode", "Install"}
                                                << "Unknown mode: Install";
        QTest::newRow("mode as last argument") << QStringList{"--install-helper", "--mode"} << "Unknown mode: true";
        // The braces mark paths that are not known yet: each row gets its own root, and the slot
        // fills them in.
        QTest::newRow("no output path") << QStringList{"--install-helper", "--mode", "install", "--zip-path", "{zip}"}
                                        << "Missing --zip-path or --output-path";
        QTest::newRow("no zip path") << QStringList{"--install-helper", "--mode", "install", "--output-path", "{out}"}
                                     << "Missing --zip-path or --output-path";
        // With a single --zip-path the lenient reading applies, and "true" is then looked up as a
        // file name. The same slip among several archives is refused for its form, as a later row
        // shows.
        QTest::newRow("zip path swallowed by next option")
            << QStringList{"--install-helper", "--mode", "install", "--zip-path", "--output-path", "{out}"}
            << "Source ZIP file not found: true";
        QTest::newRow("zip missing")
            << QStringList{"--install-helper", "--mode", "install", "--zip-path", "{root}/nope.zip", "--output-path", "{out}"}
            << "Source ZIP file not found: {root}/nope.zip";
        QTest::newRow("flag after the options")
            << QStringList{"--mode", "install", "--install-helper"} << "Missing --zip-path or --output-path";
        QTest::newRow("no paths") << QStringList{"--install-helper", "--mode", "uninstall"} << "Missing --paths";
        // Several archives: the pairs must line up, and their number is bounded.
        QTest::newRow("second pair without its output path")
            << QStringList{"--install-helper", "--mode", "install", "--zip-path", "{zip}", "--output-path", "{out}",
                           "--zip-path", "{zip}"}
            << "Missing --zip-path or --output-path";
        // Two of each option is not enough: every --output-path has to follow its own --zip-path,
        // otherwise it would be a guess which archive goes where.
        QTest::newRow("pairs interleaved")
            << QStringList{"--install-helper", "--mode", "install", "--zip-path", "{zip}", "--zip-path", "{zip}",
                           "--output-path", "{out}", "--output-path", "{out}"}
            << "Missing --zip-path or --output-path";
        QTest::newRow("a pair's zip path swallowed by the next option")
            << QStringList{"--install-helper", "--mode", "install", "--zip-path", "--output-path", "{out}",
                           "--zip-path", "{zip}", "--output-path", "{out}"}
            << "Missing --zip-path or --output-path";
        // A digest belongs to the pair in front of it, and here there is none yet.
        QTest::newRow("digest before its pair")
            << QStringList{"--install-helper", "--mode", "install", "--sha256", "abc", "--zip-path", "{zip}",
                           "--output-path", "{out}", "--zip-path", "{zip}", "--output-path", "{out}"}
            << "Missing --zip-path or --output-path";
        // The loop runs up to and including the limit, which makes one pair too many: 65 where 64
        // are taken.
        QStringList tooMany{"--install-helper", "--mode", "install"};
        for (int i = 0; i <= helperCommandLine::mostInstallsPerRun; ++i)
            tooMany << "--zip-path" << "{zip}" << "--output-path" << "{out}";
        // The numbers are written out, so a changed limit has to be changed here as well.
        QTest::newRow("more archives than one run takes") << tooMany << "Too many archives in one run: 65 (at most 64)";
    }
    void malformedCommandLines()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, errorLine);
        HelperRun helper;
        writeZip(helper.path("a.zip"), {{"a.txt", "a"}});
        // Takes its text by value because replace() works in place. It is used for the expected
        // line too, since that can name a path of this root.
        const auto expand = [&](QString text) {
            return text.replace("{zip}", helper.path("a.zip"))
                .replace("{out}", helper.extensions())
                .replace("{root}", helper.root.path());
        };
        for (QString &argument : arguments)
            argument = expand(argument);
        const ProcessResult result = helper.run(arguments);
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 1);
        // Compared as a whole: standard error holds this one line and nothing besides.
        QCOMPARE(result.standardError, expand(errorLine) + QLatin1Char('\n'));
        // The folder is not even created, so a command line is refused before anything is written.
        QVERIFY(!QFile::exists(helper.extensions()));
        QVERIFY(helper.log().contains("[ERROR] [InstallerHelper] "));
    }

    // The command line of several archives, as written and as read back.
    void installItemsReadBack_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("items"); // zip|output|digest each; empty: refused
        // Common to the rows below. The pairs start right after it, except where a row puts the
        // flag at the end.
        const QStringList head{"--install-helper", "--mode", "install"};
        QTest::newRow("one pair") << head + QStringList{"--zip-path", "a.zip", "--output-path", "/x"}
                                  << QStringList{"a.zip|/x|"};
        // Each digest goes to the pair before it, so the second item stays without one and the
        // third gets d3. A reader that merely numbered the digests would give d3 to b.zip.
        QTest::newRow("digests where given")
            << head + QStringList{"--zip-path", "a.zip", "--output-path", "/x", "--sha256", "d1", "--zip-path", "b.zip",
                                  "--output-path", "/y", "--zip-path", "c b.zip", "--output-path", "/z", "--sha256", "d3"}
            << QStringList{"a.zip|/x|d1", "b.zip|/y|", "c b.zip|/z|d3"};
        QTest::newRow("flag after the pairs")
            << QStringList{"--mode", "install", "--zip-path", "a.zip", "--output-path", "/x", "--install-helper"}
            << QStringList{"a.zip|/x|"};
        QTest::newRow("none") << head << QStringList{};
        QTest::newRow("output path first") << head + QStringList{"--output-path", "/x", "--zip-path", "a.zip"}
                                           << QStringList{};
        // parseArgs() skips such a value, but between the two halves of a pair it makes the whole
        // line invalid.
        QTest::newRow("stray value inside a pair")
            << head + QStringList{"--zip-path", "a.zip", "stray", "--output-path", "/x"} << QStringList{};
        QTest::newRow("digest without a value")
            << head + QStringList{"--zip-path", "a.zip", "--output-path", "/x", "--sha256"} << QStringList{};
        // There is no "later wins" for digests: with two for one archive it would be unclear which
        // bytes were meant.
        QTest::newRow("digest twice")
            << head + QStringList{"--zip-path", "a.zip", "--output-path", "/x", "--sha256", "d", "--sha256", "e"}
            << QStringList{};
        // Builds exactly as many pairs as are permitted, which must still be read. The row after
        // it adds one more and must be refused as a whole, not cut short.
        QStringList most = head;
        QStringList mostItems;
        for (int i = 0; i < helperCommandLine::mostInstallsPerRun; ++i) {
            most << "--zip-path" << QString::number(i) << "--output-path" << "/x";
            mostItems << QString::number(i) + "|/x|";
        }
        QTest::newRow("as many as one run takes") << most << mostItems;
        QTest::newRow("one more") << most + QStringList{"--zip-path", "a.zip", "--output-path", "/x"} << QStringList{};
    }
    void installItemsReadBack()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, items);
        const std::optional<QList<HelperInstall>> read = helperCommandLine::installItems(arguments);
        // A refusal is an empty optional, never an empty list. The table can therefore use an
        // empty list to mean refused.
        QCOMPARE(read.has_value(), !items.isEmpty());
        if (!read)
            return;
        QStringList texts;
        QList<HelperInstall> written;
        for (const HelperInstall &item : *read) {
            texts << item.zipPath + "|" + item.outputFolder + "|" + item.sha256;
            written << item;
        }
        QCOMPARE(texts, items);
        // What the writer makes of them reads back the same; one archive is the single form.
        QCOMPARE(helperCommandLine::installItems(helperCommandLine::installArguments(written))->size(), written.size());
        // The list form and the form with three arguments have to agree for a single archive, so
        // it makes no difference which of the two a caller uses.
        if (written.size() == 1) {
            QCOMPARE(helperCommandLine::installArguments(written),
                     helperCommandLine::installArguments(written[0].zipPath, written[0].outputFolder, written[0].sha256));
        }
    }

    // Several archives in one run: each is taken, staged and swapped on its own, a refused one
    // stops none of the others, and each failure is one line on standard error naming its archive.
    void installsSeveralArchives_data()
    {
        QTest::addColumn<QString>("refused"); // how the second of three archives is refused; empty: none is
        QTest::addColumn<QString>("reasonPart");
        QTest::newRow("all good") << "" << "";
        QTest::newRow("an entry climbing out") << "climb" << "would be written outside";
        QTest::newRow("other bytes than verified") << "digest" << "the archive changed after download";
        QTest::newRow("archive missing") << "missing" << "Source ZIP file not found: ";
        QTest::newRow("not an archive") << "text" << "not a zip archive";
    }
    void installsSeveralArchives()
    {
        QFETCH(QString, refused);
        QFETCH(QString, reasonPart);
        HelperRun helper;
        const QString output = helper.extensions();
        // A file of an earlier version that the new archive does not hold. It shows whether com.a
        // was replaced as a whole or merely written over.
        writeFile(output + "/com.a/old.txt", "previous version");
        QList<HelperInstall> items;
        for (const QString &name : {QStringLiteral("com.a"), QStringLiteral("com.b"), QStringLiteral("com.c")}) {
            const QString zip = helper.path(name + " plugin.zip");
            QVERIFY(writeZip(zip, {{name + "/", {}}, {name + "/index.html", name.toUtf8() + " new"}}));
            // Taken from the archive as it is now. A row that rewrites the second archive below
            // has to settle what happens to this digest.
            items.append({zip, output, QString::fromLatin1(Sha256Digest::ofFile(zip))});
        }
        // A reference into the list, so changes made through it reach the arguments that are built
        // from items.
        HelperInstall &second = items[1];
        if (refused == "climb")
            QVERIFY(writeZip(second.zipPath, {{"com.b/index.html", "x"}, {"../escaped.txt", "x"}}));
        else if (refused == "digest")
            second.sha256 = QString(64, QLatin1Char('0'));
        else if (refused == "missing")
            QFile::remove(second.zipPath);
        else if (refused == "text")
            writeFile(second.zipPath, "not an archive at all, just some text");
        // The archive was rewritten above, so the old digest would stop it first with "changed
        // after download". With a new one the helper gets as far as the reason this row is about.
        if (refused == "climb" || refused == "text")
            second.sha256 = QString::fromLatin1(Sha256Digest::ofFile(second.zipPath));

        const ProcessResult result = helper.run(helperCommandLine::installArguments(items));
        QVERIFY(result.finished);
        // All three archives go to the same folder and so print the same line, which is why the
        // lines are counted and not just looked for.
        const QString line = "Installation completed: " + output + "\n";
        QCOMPARE(readFile(output + "/com.a/index.html"), QString("com.a new"));
        QVERIFY(!QFile::exists(output + "/com.a/old.txt")); // swapped whole, as a single install is
        QCOMPARE(readFile(output + "/com.c/index.html"), QString("com.c new"));
        if (refused.isEmpty()) {
            QCOMPARE(result.exitCode, 0);
            QCOMPARE(result.standardError, QString());
            QCOMPARE(result.standardOutput.count(line), 3);
            QCOMPARE(readFile(output + "/com.b/index.html"), QString("com.b new"));
        } else {
            // One refusal is enough for exit code 1, although the other two archives went in. The
            // caller cannot take the code as the answer for each item.
            QCOMPARE(result.exitCode, 1);
            QCOMPARE(result.standardOutput.count(line), 2);
            // With several archives the line names the one concerned. A single install begins with
            // "Error installing: " and no path.
            const QString start = "Error installing " + second.zipPath + ": ";
            QVERIFY2(result.standardError.startsWith(start) && result.standardError.contains(reasonPart),
                     qPrintable(result.standardError));
            QCOMPARE(result.standardError.count('\n'), 1);
            QVERIFY(!QFileInfo::exists(output + "/com.b"));
            // Looked for at the top of the root and, on the next line, right beside the extensions
            // folder, which is where "../" would lead.
            QVERIFY(!QFileInfo::exists(helper.path("escaped.txt")));
            QVERIFY(!QFileInfo::exists(output + "/../escaped.txt"));
            const QString log = helper.log();
            QVERIFY2(log.contains("[ERROR] [InstallerHelper] Installation failed: " + second.zipPath), qPrintable(log));
        }
        // Nothing else is left beside the installed items, no staging folder of any of them.
        QStringList expected{"com.a", "com.c"};
        if (refused.isEmpty())
            expected.insert(1, "com.b");
        // Hidden entries are listed too, as a leftover folder could have a name beginning with a
        // dot. Sorting by name is what puts com.b at index 1.
        QCOMPARE(QDir(output).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), expected);
        QCOMPARE(helper.log().count("[INFO ] [InstallerHelper] Installation completed successfully: " + output + "\n"),
                 refused.isEmpty() ? 3 : 2);
    }

    void installsWithProgressLines()
    {
        HelperRun helper;
        // Three folder entries and, from the loop, 25 files: the numbers the closing log line has
        // to report.
        std::vector<FixtureEntry> entries{{"top/"}, {"top/sub/"}, {"top/sub/deeper/"}};
        for (int i = 1; i <= 25; ++i)
            entries.push_back({QStringLiteral("top/sub/file%1.txt").arg(i), QByteArray::number(i).repeated(1000)});
        QVERIFY(writeZip(helper.path("pack.zip"), entries));
        const QString output = helper.extensions();

        const ProcessResult result = helper.install(helper.path("pack.zip"), output);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.standardError, QString());
        QVERIFY(result.standardOutput.endsWith("Installation completed: " + output + "\n"));
        QCOMPARE(readFile(output + "/top/sub/file25.txt"), QString("25").repeated(1000));
        QVERIFY(QFileInfo(output + "/top/sub/deeper").isDir());

        const QString log = helper.log();
        // One line for every ten files, so 25 files give the lines for 10 and 20 and none for the
        // last five.
        QCOMPARE(log.count("files so far..."), 2);
        QVERIFY(log.contains("[INFO ] [InstallerHelper] Extracted 10 files so far...\n"));
        QVERIFY(log.contains("[INFO ] [InstallerHelper] Extracted 20 files so far...\n"));
        QVERIFY(log.contains("[INFO ] [InstallerHelper] Extraction completed: 25 files, 3 directories\n"));
        QVERIFY(log.contains("[INFO ] [InstallerHelper] Installation completed successfully: " + output + "\n"));
        // The folder did not exist before this run, so the warning that belongs to an existing one
        // must not appear.
        QVERIFY(!log.contains("Output directory already exists"));
    }

    void installsIntoExistingFolder()
    {
        HelperRun helper;
        const QString output = helper.extensions();
        // One name that the archive also holds and one that it does not: the first is to be
        // replaced, the second left alone.
        writeFile(output + "/same.txt", "old");
        writeFile(output + "/other.txt", "untouched");
        QVERIFY(writeZip(helper.path("a.zip"), {{"same.txt", "new"}}));
        const ProcessResult result = helper.install(helper.path("a.zip"), output);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(readFile(output + "/same.txt"), QString("new"));
        QCOMPARE(readFile(output + "/other.txt"), QString("untouched"));
        // An existing folder is worth a warning in the log but does not stop the install.
        QVERIFY(helper.log().contains("[WARNING] [InstallerHelper] Output directory already exists\n"));
    }

    void refusesBadArchives_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("file climbing out") << "climb" << "Failed to extract file: ../escaped.txt";
        // A backslash counts as a separator on POSIX as well, so this name climbs out instead of
        // being one odd file name.
        QTest::newRow("backslash climb") << "backslash climb" << "Failed to extract file: ..\\..\\escaped.txt";
        QTest::newRow("folder climbing out") << "climb folder" << "Failed to create directory: ../escaped/";
        QTest::newRow("absolute name") << "absolute" << "Failed to extract file: {root}/escaped.txt";
        // An archive that cannot be opened has no entry to name, so the log has only the general
        // line, as for the text file and the empty one.
        QTest::newRow("truncated archive") << "truncated" << "Error during installation process";
        QTest::newRow("bad CRC") << "crc" << "Failed to extract file: data.txt";
        QTest::newRow("not a zip") << "text" << "Error during installation process";
        QTest::newRow("empty file") << "empty" << "Error during installation process";
    }
    void refusesBadArchives()
    {
        QFETCH(QString, kind);
        QFETCH(QString, logLine);
        HelperRun helper;
        const QString zip = helper.path("bad.zip");
        const QString output = helper.extensions();
        // Long enough that its first 40 bytes can be looked up in the archive and one of them
        // changed.
        const QByteArray payload = QByteArray("payload that is long enough to corrupt ").repeated(20);
        if (kind == "climb")
            QVERIFY(writeZip(zip, {{"first.txt", "kept"}, {"../escaped.txt", "x"}}));
        else if (kind == "backslash climb")
            QVERIFY(writeZip(zip, {{"first.txt", "kept"}, {"..\\..\\escaped.txt", "x"}}));
        else if (kind == "climb folder")
            QVERIFY(writeZip(zip, {{"first.txt", "kept"}, {"../escaped/"}}));
        else if (kind == "absolute")
            QVERIFY(writeZip(zip, {{"first.txt", "kept"}, {helper.path("escaped.txt"), "x"}}));
        else if (kind == "truncated" || kind == "crc") {
            // The entry has to lie in the archive uncompressed, since the damage below is done by
            // searching for the payload's own bytes.
            QVERIFY(writeZip(zip, {{"first.txt", "kept"}, {"data.txt", payload, false, true}}));
            QFile file(zip);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            if (kind == "truncated") {
                // A zip file keeps its directory at the end, so cutting off the second half takes
                // the directory with it.
                bytes.truncate(bytes.size() / 2);
            } else {
                const qsizetype at = bytes.indexOf(payload.left(40));
                QVERIFY(at > 0);
                // Flips one bit inside the data. Names and sizes all stay right, and only the
                // checksum can tell.
                bytes[at + 5] = bytes[at + 5] ^ 0x20;
            }
            // Reading has left the position at the end; the file is emptied and rewound so that
            // the changed bytes replace the old ones.
            file.resize(0);
            file.seek(0);
            file.write(bytes);
        } else if (kind == "text")
            writeFile(zip, "this is a text file, not an archive\n");
        else
            writeFile(zip, "");

        const ProcessResult result = helper.install(zip, output);
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.standardError.startsWith("Error installing: "), qPrintable(result.standardError));
        QCOMPARE(result.standardError.count('\n'), 1);
        // The frame of the line is 19 characters long, so this asks for a reason of at least 11
        // and would catch an empty or cut-off one.
        QVERIFY2(result.standardError.size() > QString("Error installing: \n").size() + 10,
                 qPrintable(result.standardError));
        const QString log = helper.log();
        // One row expects an absolute entry name inside the root, which is known only now.
        QVERIFY2(log.contains("[ERROR] [InstallerHelper] " + QString(logLine).replace("{root}", helper.root.path())),
                 qPrintable(log));
        QVERIFY(log.contains("[ERROR] [InstallerHelper] Installation failed\nError: "));
        // The places the climbing and the absolute names would reach: the top of the root and the
        // folder that holds extensions.
        QVERIFY(!QFile::exists(helper.path("escaped.txt")));
        QVERIFY(!QFile::exists(output + "/../escaped.txt"));
        QVERIFY(!QFile::exists(output + "/../escaped"));
        QVERIFY(!QFile::exists(output + "/data.txt")); // a damaged entry leaves no partial file
        // Nothing of a failed install is left in place, not even its staging folder.
        QVERIFY(!QFile::exists(output + "/first.txt"));
        // In the rows with readable archives "first.txt" is a good entry that comes before the bad
        // one. It must not stay either: an archive goes in whole or not at all.
        QCOMPARE(QDir(output).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // Links planted in the output folder beforehand are never followed: the archive is extracted
    // into a fresh staging folder, and the swap moves a planted link aside and removes the link
    // itself, so nothing lands where it points and the install's own files take its place.
    void plantedLinksAreNotFollowed_data()
    {
        QTest::addColumn<QString>("plant");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("logLine");
        // The link has the same name as a folder of the archive, so writing in place would put
        // f.txt into the victim folder.
        QTest::newRow("folder link") << "sub" << "sub/f.txt" << "Failed to extract file: sub/f.txt";
        QTest::newRow("folder link deeper") << "a/b" << "a/b/c/f.txt" << "Failed to extract file: a/b/c/f.txt";
        QTest::newRow("folder link as directory entry") << "sub" << "sub/" << "Failed to create directory: sub/";
        QTest::newRow("file link") << "f.txt" << "f.txt" << "Failed to extract file: f.txt";
        QTest::newRow("file link reached by climbing") << "f.txt" << "x/../f.txt" << "Failed to extract file: x/../f.txt";
        // The "hard:" prefix asks for a second name of the same file. No check for symbolic links
        // would notice that one.
        QTest::newRow("hard link") << "hard:f.txt" << "f.txt" << "Failed to extract file: f.txt";
    }
    void plantedLinksAreNotFollowed()
    {
        QFETCH(QString, plant);
        QFETCH(QString, entry);
        QFETCH(QString, logLine);
        HelperRun helper;
        const QString output = helper.extensions();
        const QString victim = helper.path("victim");
        writeFile(victim + "/f.txt", "victim");
        if (plant.startsWith("hard:")) {
            // Drops the prefix, so that from here on plant is the plain name below the output
            // folder in both branches.
            plant = plant.mid(5);
            QDir().mkpath(output);
            QVERIFY(::link(QFile::encodeName(victim + "/f.txt").constData(),
                           QFile::encodeName(output + "/" + plant).constData()) == 0);
        } else {
            QDir().mkpath(QFileInfo(output + "/" + plant).path());
            // A name ending in .txt is linked to the victim's file and any other to its folder, so
            // the planted link matches what the archive has at that place.
            QVERIFY(QFile::link(plant.endsWith(".txt") ? victim + "/f.txt" : victim, output + "/" + plant));
        }
        std::vector<FixtureEntry> entries{{"first.txt", "kept"}};
        // A name with a trailing slash becomes a folder entry without content.
        entries.push_back(entry.endsWith('/') ? FixtureEntry{entry} : FixtureEntry{entry, "written through"});
        QVERIFY(writeZip(helper.path("a.zip"), entries));

        Q_UNUSED(logLine);
        const ProcessResult result = helper.install(helper.path("a.zip"), output);
        QCOMPARE(result.exitCode, 0);
        // The first part of the planted path: for "a/b" this is "a". The swap works on top-level
        // entries, so this is where a link must no longer be found.
        const QString top = output + "/" + plant.section('/', 0, 0);
        QVERIFY(!QFileInfo(top).isSymLink());
        // Skips the folder entry, which has no text to read, and the name that climbs, since a
        // folder "x" need not exist for the path to be followed.
        if (!entry.endsWith('/') && !entry.startsWith("x/"))
            QCOMPARE(readFile(output + "/" + entry), QString("written through"));
        // For the hard link this is the telling check: writing into the existing file would have
        // changed the victim's content under its other name.
        QCOMPARE(readFile(victim + "/f.txt"), QString("victim"));
        // Nothing was added to the folder either, as would happen if a linked folder had been
        // followed.
        QCOMPARE(QDir(victim).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"f.txt"});
        QCOMPARE(readFile(output + "/first.txt"), QString("kept"));
    }

    // An archive bomb stops: an entry that inflates past its declared size, or an archive that
    // declares more than an install may write or than the disk has free.
    void archiveBombsStop_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("errorPart");
        QTest::newRow("entry inflates past its declared size") << "size lie" << "inflates past the 1000 bytes it declares";
        QTest::newRow("declared total past the ceiling and free space") << "huge" << "The archive would unpack to";
        QTest::newRow("an entry expanding more than 100 times past 64 MiB") << "ratio" << "more than 100 times its size";
    }
    void archiveBombsStop()
    {
        QFETCH(QString, kind);
        QFETCH(QString, errorPart);
        HelperRun helper;
        const QString zip = helper.path("bomb.zip");
        const QString output = helper.extensions();
        // 4 MiB of zeros with a declared size of 1000 bytes. Only counting while inflating can
        // find this out, because the declared total looks harmless.
        if (kind == "size lie") {
            QVERIFY(writeZip(zip, {{"first.txt", "kept"}, {"bomb.bin", QByteArray(4 << 20, '\0')}}));
            QVERIFY(setDeclaredSize(zip, "bomb.bin", 1000));
        } else if (kind == "ratio") {
            // Honest sizes, within the ceiling and the free space: only the ratio gives it away.
            QVERIFY(writeZip(zip, {{"first.txt", "kept"}, {"bomb.bin", QByteArray(80 << 20, '\0')}}));
        } else {
            // Six entries of five bytes, each declared as almost 4 GiB, nearly 24 GiB together.
            // The archive itself stays tiny, so the declared sizes alone have to stop it.
            std::vector<FixtureEntry> entries;
            for (int i = 0; i < 6; ++i)
                entries.push_back({QStringLiteral("part%1.bin").arg(i), "small"});
            QVERIFY(writeZip(zip, entries));
            for (int i = 0; i < 6; ++i)
                QVERIFY(setDeclaredSize(zip, QStringLiteral("part%1.bin").arg(i), 0xFFFFFFF0u));
        }
        const ProcessResult result = helper.install(zip, output);
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.standardError.startsWith("Error installing: ") && result.standardError.contains(errorPart),
                 qPrintable(result.standardError));
        QCOMPARE(result.standardError.count('\n'), 1);
        QVERIFY(!QFile::exists(output + "/bomb.bin")); // the partial file is removed
        QVERIFY(!QFile::exists(output + "/part0.bin")); // nothing written before the budget check
        // Nothing of a failed install is left in place, not even its staging folder.
        QVERIFY(!QFile::exists(output + "/first.txt"));
        QCOMPARE(QDir(output).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    void emptyArchiveSucceeds()
    {
        HelperRun helper;
        // The end-of-central-directory record alone: a valid archive without entries.
        writeFile(helper.path("empty.zip"), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
        // An archive without entries is a success and not an error: the output folder is created
        // and stays empty.
        const ProcessResult result = helper.install(helper.path("empty.zip"), helper.extensions());
        QCOMPARE(result.exitCode, 0);
        QVERIFY(QFileInfo(helper.extensions()).isDir());
        QVERIFY(QDir(helper.extensions()).isEmpty());
        QVERIFY(helper.log().contains("Extraction completed: 0 files, 0 directories"));
    }

    void symbolicLinkEntryBecomesAPlainFile()
    {
        HelperRun helper;
        // The third value marks the entry as a symbolic link, whose content is the path it points
        // to.
        QVERIFY(writeZip(helper.path("link.zip"), {{"link", "/etc/passwd", true}}));
        const ProcessResult result = helper.install(helper.path("link.zip"), helper.extensions());
        QCOMPARE(result.exitCode, 0);
        const QFileInfo written(helper.extensions() + "/link");
        // The path ends up as ordinary text in an ordinary file, so later entries or readers
        // cannot be led anywhere by it.
        QVERIFY(written.isFile());
        QVERIFY(!written.isSymLink());
        QCOMPARE(readFile(written.filePath()), QString("/etc/passwd"));
    }

    void nonAsciiAndSpaces()
    {
        HelperRun helper;
        // The blank and the letters outside ASCII occur in the archive's path, in its entries and
        // in the output path, so each way through the helper has to keep them.
        const QString folder = helper.path("Program Files/Nguyễn Жанна");
        QDir().mkpath(folder);
        // Moves the helper's permitted folder along. Without this the output path below would be
        // refused as some other folder.
        helper.env.insert("ProgramFiles", folder);
        const QString output = folder + "/Common Files/Adobe/CEP/extensions";
        QVERIFY(writeZip(folder + "/gói mở rộng.zip", {{"thư mục/tệp tin.txt", "xin chào"}, {"Жанна/", {}}}));
        const ProcessResult result = helper.install(folder + "/gói mở rộng.zip", output);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(readFile(output + "/thư mục/tệp tin.txt"), QString("xin chào"));
        QVERIFY(QFileInfo(output + "/Жанна").isDir());
        QVERIFY(result.standardOutput.endsWith("Installation completed: " + output + "\n"));
    }

    // Whatever the command line names, the helper writes only into the plugin extensions folder of
    // its own configuration, and only when nobody else can change a folder on the way to it.
    void refusesToWriteOutsideTheExtensionsFolder_data()
    {
        // "output" may hold markers for paths of this root. "setup" is empty or names a path below
        // the root to be made a link or opened to everyone.
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("reason");
        QTest::newRow("another folder") << "{root}/cron.d" << "" << "it is not the plugin extensions folder";
        QTest::newRow("a user's home") << "{root}/home" << "" << "it is not the plugin extensions folder";
        // The exact folder is required; one inside it is refused as well.
        QTest::newRow("below the extensions folder") << "{ext}/com.a" << "" << "it is not the plugin extensions folder";
        QTest::newRow("the MediaCore folder") << "{mc}" << "" << "it is not the plugin extensions folder";
        QTest::newRow("climbs out") << "{ext}/../../../../../../../cron.d" << "" << "it has a";
        // This path would lead back to the right folder. It is refused for its form, without
        // working out where it ends.
        QTest::newRow("climbs back in") << "{ext}/../extensions" << "" << "it has a";
        QTest::newRow("relative") << "extensions" << "" << "it is not an absolute path";
        QTest::newRow("a folder on the way is a link") << "{ext}" << "link:Program Files/Common Files" << "is a link";
        QTest::newRow("the folder itself is a link") << "{ext}" << "link:" + QString(extensionsBelowRoot) << "is a link";
        QTest::newRow("a folder on the way is open to all")
            << "{ext}" << "open:Program Files/Common Files" << "can be changed by another user";
        QTest::newRow("the folder itself is open to all") << "{ext}" << "open:" + QString(extensionsBelowRoot)
                                                          << "can be changed by another user";
    }
    void refusesToWriteOutsideTheExtensionsFolder()
    {
        QFETCH(QString, output);
        QFETCH(QString, setup);
        QFETCH(QString, reason);
        HelperRun helper;
        const QString ext = helper.extensions();
        output.replace("{ext}", ext).replace("{mc}", isolatedMediaCoreFolder(helper.root.path())).replace("{root}", helper.root.path());
        const QString elsewhere = helper.path("elsewhere");
        // The same folders exist behind the link, so a helper that followed it would find
        // everything in place and succeed. The refusal can then only come from noticing the link.
        QVERIFY(QDir().mkpath(elsewhere + "/Adobe/CEP/extensions"));
        if (setup.startsWith("link:")) {
            const QString planted = helper.path(setup.mid(5));
            QVERIFY(QDir().mkpath(QFileInfo(planted).path()));
            // A link for the last folder has to lead to the matching last folder, and one for
            // "Common Files" to the top of the other tree.
            QVERIFY(QFile::link(setup.endsWith("extensions") ? elsewhere + "/Adobe/CEP/extensions" : elsewhere, planted));
        } else if (setup.startsWith("open:")) {
            // The whole path has to exist before one folder of it can be given to everyone with
            // mode 0777.
            QVERIFY(QDir().mkpath(ext));
            QVERIFY(::chmod(QFile::encodeName(helper.path(setup.mid(5))).constData(), 0777) == 0);
        }
        QVERIFY(writeZip(helper.path("a.zip"), {{"com.a/index.html", "planted"}}));

        const ProcessResult result = helper.install(helper.path("a.zip"), output);
        QCOMPARE(result.exitCode, 1);
        // The refused path is quoted as it was given, with its ".." parts and all.
        QVERIFY2(result.standardError.startsWith("Error installing: Refusing to write to " + output + ": "),
                 qPrintable(result.standardError));
        QVERIFY2(result.standardError.contains(reason), qPrintable(result.standardError));
        QCOMPARE(result.standardError.count('\n'), 1);
        QVERIFY(!QFileInfo::exists(helper.path("cron.d")));
        QVERIFY(!QFileInfo::exists(output + "/com.a"));
        QVERIFY(!QFileInfo::exists(ext + "/com.a/com.a"));
        // Behind the link nothing was written, hidden entries included.
        QCOMPARE(QDir(elsewhere + "/Adobe/CEP/extensions").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // The archive is taken without following a link and only as a plain file with one name, and
    // what is extracted is a copy whose digest is the one the application verified.
    void takesTheArchiveSafely_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("errorPart"); // empty: installed
        QTest::newRow("digest matches") << "good" << "";
        // Hexadecimal digits may come in either case and still have to match.
        QTest::newRow("digest in capitals") << "upper" << "";
        // Without a digest there is nothing to compare with, and the archive is installed as it
        // is.
        QTest::newRow("no digest given") << "none" << "";
        QTest::newRow("a link to the archive") << "link" << "it is a link";
        QTest::newRow("a hard link to the archive") << "hard" << "other names";
        // Opening a FIFO for reading normally waits for a writer, and there is none here. The
        // helper has to come back with a refusal and not hang.
        QTest::newRow("a FIFO") << "fifo" << "it is not a plain file";
        QTest::newRow("other bytes than verified") << "changed" << "the archive changed after download";
        QTest::newRow("not a digest") << "garbage" << "is not a SHA-256 digest";
    }
    void takesTheArchiveSafely()
    {
        QFETCH(QString, kind);
        QFETCH(QString, errorPart);
        HelperRun helper;
        const QString real = helper.path("real.zip");
        QVERIFY(writeZip(real, {{"com.a/index.html", "verified"}}));
        // Taken before the file is changed or linked. In the link and hard link rows it is
        // therefore correct, and only the kind of file can be what is refused.
        QString digest = QString::fromLatin1(Sha256Digest::ofFile(real));
        QString zip = helper.path("handed.zip");
        if (kind == "link") {
            QVERIFY(QFile::link(real, zip));
        } else if (kind == "hard") {
            // Afterwards the file has two names, so somebody could still change it through the
            // other one.
            QVERIFY(::link(QFile::encodeName(real).constData(), QFile::encodeName(zip).constData()) == 0);
        } else if (kind == "fifo") {
            QVERIFY(::mkfifo(QFile::encodeName(zip).constData(), 0600) == 0);
        } else {
            // The remaining rows hand over the file itself under its own name.
            zip = real;
            if (kind == "upper")
                digest = digest.toUpper();
            else if (kind == "changed")
                QVERIFY(writeZip(real, {{"com.a/index.html", "swapped after the check"}}));
            else if (kind == "garbage")
                digest = "not-a-digest";
            else if (kind == "none")
                digest.clear();
        }
        QStringList arguments{"--install-helper", "--mode", "install", "--zip-path", zip, "--output-path",
                              helper.extensions()};
        // Leaves the option out altogether instead of passing an empty value.
        if (!digest.isEmpty())
            arguments << "--sha256" << digest;
        const ProcessResult result = helper.run(arguments);
        if (errorPart.isEmpty()) {
            QCOMPARE(result.exitCode, 0);
            QCOMPARE(readFile(helper.extensions() + "/com.a/index.html"), QString("verified"));
        } else {
            QCOMPARE(result.exitCode, 1);
            QVERIFY2(result.standardError.startsWith("Error installing: ") && result.standardError.contains(errorPart),
                     qPrintable(result.standardError));
            QVERIFY(!QFileInfo::exists(helper.extensions() + "/com.a"));
        }
        // The copy it extracted from has no name and leaves nothing behind.
        const QStringList left =
            QDir(helper.extensions()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // Both endings are covered: nothing at all after a refusal, and com.a alone after an
        // install.
        QVERIFY2(left.isEmpty() || left == QStringList{"com.a"}, qPrintable(left.join(',')));
    }

    // A racer swaps the archive for another one again and again while helpers run: each run either
    // installs the verified bytes or refuses, never anything else.
    void archiveSwappedDuringTheInstallIsNeverExtracted()
    {
        HelperRun helper;
        const QString good = helper.path("plugin.zip");
        const QString evil = helper.path("other.zip");
        QVERIFY(writeZip(good, {{"com.a/index.html", "verified"}}));
        QVERIFY(writeZip(evil, {{"com.a/index.html", "evil"}}));
        // The digest of the wanted archive, worked out before the swapping starts. Every run is
        // given this one.
        const QString digest = QString::fromLatin1(Sha256Digest::ofFile(good));
        // Both values are used by two threads at once, hence atomic: stop is set by the slot and
        // read by the racer, and swaps goes the other way.
        std::atomic<bool> stop{false};
        std::atomic<int> swaps{0};
        std::thread racer([&] {
            const QByteArray a = QFile::encodeName(good);
            const QByteArray b = QFile::encodeName(evil);
            // Ends when told to or after 200000 exchanges, whichever comes first.
            while (!stop && swaps < 200000) {
                // Exchanges the two names in one step. Both paths exist at every moment, so a run
                // meets one archive or the other and never a half-written file.
                if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0)
                    ++swaps;
            }
        });
        int installed = 0;
        int refused = 0;
        for (int run = 0; run < 8; ++run) {
            const ProcessResult result = helper.run({"--install-helper", "--mode", "install", "--zip-path", good,
                                                     "--output-path", helper.extensions(), "--sha256", digest});
            // Exit code 0 alone would not be enough: the content must be that of the archive the
            // digest belongs to.
            if (result.exitCode == 0) {
                ++installed;
                QCOMPARE(readFile(helper.extensions() + "/com.a/index.html"), QString("verified"));
            } else {
                ++refused;
                // A run that meets the other archive has to say so in one of these two ways; any
                // other text would mean it got further than it should.
                QVERIFY2(result.standardError == "Error installing: the archive changed after download\n" ||
                             result.standardError.startsWith("Source ZIP file not found"),
                         qPrintable(result.standardError));
            }
        }
        // The racer refers to locals of this slot, so it has to be finished before they go.
        stop = true;
        racer.join();
        // Without a single exchange the eight runs would have proved nothing.
        QVERIFY(swaps > 0);
        QCOMPARE(installed + refused, 8);
        // If every run refused, readFile() returns its marker for a missing file, which passes
        // here as well.
        QVERIFY(!readFile(helper.extensions() + "/com.a/index.html").contains("evil"));
    }

    void uninstallsWhatExists()
    {
        HelperRun helper;
        const QString ext = isolatedExtensionsFolder(helper.root.path());
        writeFile(ext + "/com.example.a/CSXS/manifest.xml", "<x/>");
        writeFile(ext + "/loose.txt", "x");
        // A path that does not exist, a folder and a single file, in this order. The missing one
        // comes first, to show that it does not stop the others.
        const QString paths = ext + "/missing," + ext + "/com.example.a," + ext + "/loose.txt";
        const ProcessResult result =
            helper.run({"--install-helper", "--mode", "uninstall", "--paths", paths});
        // A path that is already gone counts as done: there is a warning in the log but no
        // failure.
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.standardError, QString());
        QVERIFY(result.standardOutput.endsWith("Uninstallation completed\n"));
        QVERIFY(!QFile::exists(ext + "/com.example.a"));
        QVERIFY(QFile::exists(ext));
        QVERIFY(!QFile::exists(ext + "/loose.txt"));
        const QString log = helper.log();
        QVERIFY(log.contains("Starting uninstallation of 3 paths"));
        QVERIFY(log.contains("[WARNING] [InstallerHelper] Path not found, skipping: " + ext + "/missing\n"));
        // Positions are counted from zero, so the missing path was number 0 and this one is number
        // 1.
        QVERIFY(log.contains("Processing path 1: " + ext + "/com.example.a"));
        QVERIFY(log.contains("Directory removed successfully: " + ext + "/com.example.a"));
        QVERIFY(log.contains("File removed successfully: " + ext + "/loose.txt"));
        QVERIFY(log.contains("Uninstallation process completed"));
    }

    // An install killed in the middle of its swap left the item's folder in its staging folder:
    // uninstalling the item clears that too, and nothing of either version stays.
    void uninstallClearsAnUnfinishedInstall()
    {
        HelperRun helper;
        const QString ext = isolatedExtensionsFolder(helper.root.path());
        // The folder's name is worked out from the extensions folder and the item's top-level
        // names by the same function the installer has, so the test does not repeat its form.
        const QString stage = StagedInstall::stagingFolder(ext, {QStringLiteral("com.example.a")});
        writeFile(ext + "/com.example.b/index.html", "other item");
        // The state in the middle of a swap: the previous version is already moved aside, the new
        // one not yet moved in, and the item's own place is empty.
        writeFile(stage + "/old/com.example.a/index.html", "previous version");
        writeFile(stage + "/new/com.example.a/index.html", "new version");
        writeFile(stage + "/swap", "com.example.a\n");
        QVERIFY(QFile::setPermissions(stage, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        const ProcessResult result =
            helper.run({"--install-helper", "--mode", "uninstall", "--paths", ext + "/com.example.a"});
        // Success although the listed path itself does not exist; what had to be cleared was the
        // staging folder.
        QCOMPARE(result.exitCode, 0);
        QVERIFY(!QFile::exists(stage));
        QVERIFY(!QFile::exists(ext + "/com.example.a"));
        // The folder of another item beside it is left as it was.
        QCOMPARE(readFile(ext + "/com.example.b/index.html"), QStringLiteral("other item"));
        QVERIFY(helper.log().contains("Cleared an unfinished installation: " + stage));
    }

    // The list comes from a record the user can edit: anything that is not strictly inside the
    // configured plugin folders refuses the whole run, and nothing at all is deleted.
    void refusesPathsOutsideItsFolders_data()
    {
        QTest::addColumn<QString>("paths");
        QTest::newRow("outside") << "{root}/victim";
        QTest::newRow("relative") << "victim";
        // The comma at the end makes an empty second piece, and that refuses the good first one
        // along with it.
        QTest::newRow("empty piece") << "{ext}/com.a,";
        QTest::newRow("climbs out") << "{ext}/com.a/../../../../../../victim";
        // Leads back inside and would name a permitted folder, but any ".." in a path is enough to
        // refuse it.
        QTest::newRow("climbs back in") << "{ext}/com.a/../com.a";
        QTest::newRow("dot piece") << "{ext}/./com.a";
        QTest::newRow("extensions folder itself") << "{ext}";
        QTest::newRow("extensions folder, trailing slash") << "{ext}/";
        QTest::newRow("MediaCore folder itself") << "{mc}";
        QTest::newRow("parent of the extensions folder") << "{ext}/..";
        // As text this path lies inside the extensions folder; on disk it leads through the link
        // to the victim's file.
        QTest::newRow("through a linked folder") << "{ext}/linked/keep.txt";
        // Begins with the characters of the permitted folder without lying in it, so the
        // comparison has to stop at a separator.
        QTest::newRow("next door") << "{ext}-old/x";
        // The good path comes first. It may only survive if all the paths are checked before the
        // first one is removed.
        QTest::newRow("one bad among good") << "{ext}/com.a,{root}/victim";
    }
    void refusesPathsOutsideItsFolders()
    {
        QFETCH(QString, paths);
        HelperRun helper;
        const QString ext = isolatedExtensionsFolder(helper.root.path());
        const QString mediaCore = isolatedMediaCoreFolder(helper.root.path());
        // Something to lose in every place a row names, so that a deletion would show in the
        // checks below.
        writeFile(ext + "/com.a/index.html", "a");
        writeFile(mediaCore + "/Other/other.prm", "o");
        writeFile(ext + "-old/x", "x");
        writeFile(helper.path("victim/keep.txt"), "k");
        QVERIFY(QFile::link(helper.path("victim"), ext + "/linked"));
        paths.replace("{ext}", ext).replace("{mc}", mediaCore).replace("{root}", helper.root.path());

        const ProcessResult result = helper.run({"--install-helper", "--mode", "uninstall", "--paths", paths});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.standardError.startsWith("Error uninstalling: Refusing to remove "), qPrintable(result.standardError));
        QCOMPARE(result.standardError.count('\n'), 1);
        QCOMPARE(readFile(helper.path("victim/keep.txt")), QString("k"));
        QCOMPARE(readFile(ext + "/com.a/index.html"), QString("a"));
        QCOMPARE(readFile(mediaCore + "/Other/other.prm"), QString("o"));
        QCOMPARE(readFile(ext + "-old/x"), QString("x"));
        QVERIFY(QFileInfo(ext + "/linked").isSymLink());
        // The log line that goes with a removal must be missing altogether, which shows that no
        // removal was even begun.
        QVERIFY(!helper.log().contains("Removing "));
    }

    // A link inside the extensions folder goes as a link; where it points stays, whether the link is
    // the listed path or lies deeper in a listed folder.
    void linkIsRemovedNotFollowed_data()
    {
        QTest::addColumn<QString>("link"); // below the extensions folder
        QTest::addColumn<QString>("listed");
        QTest::newRow("the listed path") << "com.linked" << "com.linked";
        QTest::newRow("inside a listed folder") << "com.a/lib/shared" << "com.a";
    }
    void linkIsRemovedNotFollowed()
    {
        QFETCH(QString, link);
        QFETCH(QString, listed);
        HelperRun helper;
        const QString ext = isolatedExtensionsFolder(helper.root.path());
        writeFile(helper.path("victim/keep.txt"), "k");
        writeFile(ext + "/com.a/index.html", "a");
        // For the deeper link this creates com.a/lib; for the other it is the extensions folder
        // itself.
        QDir().mkpath(QFileInfo(ext + "/" + link).path());
        QVERIFY(QFile::link(helper.path("victim"), ext + "/" + link));
        const ProcessResult result =
            helper.run({"--install-helper", "--mode", "uninstall", "--paths", ext + "/" + listed});
        QCOMPARE(result.exitCode, 0);
        // Asks about the link itself. The existence check on the next line follows links, so it
        // could not tell a dangling link from a removed one.
        QVERIFY(!QFileInfo(ext + "/" + link).isSymLink());
        QVERIFY(!QFileInfo::exists(ext + "/" + listed));
        QCOMPARE(readFile(helper.path("victim/keep.txt")), QString("k"));
    }

    // MediaCore is shared with other vendors: only the listed files go, then the folders they
    // leave empty; a folder there goes only when it is empty.
    void mediaCoreLosesOnlyTheListedFiles()
    {
        HelperRun helper;
        const QString mediaCore = isolatedMediaCoreFolder(helper.root.path());
        // Two files at different depths, so Tallow becomes empty only after both are gone and
        // "deep" has been removed.
        writeFile(mediaCore + "/Tallow/deep/a.prm", "a");
        writeFile(mediaCore + "/Tallow/b.prm", "b");
        writeFile(mediaCore + "/Shared/ours.prm", "s");
        writeFile(mediaCore + "/Shared/theirs.prm", "t");
        writeFile(mediaCore + "/Other/other.prm", "o");
        // Three files and one folder that still has something in it. "Shared/theirs.prm" is not on
        // the list.
        const QString paths = mediaCore + "/Tallow/deep/a.prm," + mediaCore + "/Tallow/b.prm," + mediaCore +
                              "/Shared/ours.prm," + mediaCore + "/Other";
        const ProcessResult result = helper.run({"--install-helper", "--mode", "uninstall", "--paths", paths});
        // The folder that could not be removed is reported in the log only; the exit code stays 0.
        QCOMPARE(result.exitCode, 0);
        QVERIFY(!QFileInfo::exists(mediaCore + "/Tallow"));
        QVERIFY(!QFileInfo::exists(mediaCore + "/Shared/ours.prm"));
        QCOMPARE(readFile(mediaCore + "/Shared/theirs.prm"), QString("t"));
        QCOMPARE(readFile(mediaCore + "/Other/other.prm"), QString("o"));
        // Clearing emptied folders has to stop below MediaCore itself.
        QVERIFY(QFileInfo(mediaCore).isDir());
        QVERIFY(helper.log().contains("[ERROR] [InstallerHelper] Failed to remove path: " + mediaCore + "/Other\n"));
    }

    // Run with rights, the helper writes no log through a link in the log's path; it does its job
    // without the log instead.
    void logThroughALinkIsRefused()
    {
        HelperRun helper;
        QDir().mkpath(helper.path("elsewhere"));
        QVERIFY(QFile::link(helper.path("elsewhere"), helper.path("state-link")));
        // Both the user's log and the helper's own are directed through the link, so the result
        // does not depend on the rights the test runs with.
        helper.setLogBase(helper.path("state-link"));
        QVERIFY(writeZip(helper.path("a.zip"), {{"a.txt", "a"}}));
        const ProcessResult result = helper.install(helper.path("a.zip"), helper.extensions());
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.standardOutput.contains("The log file is not available, continuing without it: "),
                 qPrintable(result.standardOutput));
        // The reason is given on standard output. The log cannot carry it, and the install has
        // still succeeded.
        QVERIFY2(result.standardOutput.contains("is a link"), qPrintable(result.standardOutput));
        QCOMPARE(readFile(helper.extensions() + "/a.txt"), QString("a"));
        // Not even an empty folder was created behind the link.
        QVERIFY(QDir(helper.path("elsewhere")).isEmpty());
    }

    void worksWithoutALogFolder()
    {
        HelperRun helper;
        // A plain file stands where the log folder's parent should be, so the folder cannot be
        // created.
        writeFile(helper.path("state-is-a-file"), "x");
        helper.setLogBase(helper.path("state-is-a-file"));
        QVERIFY(writeZip(helper.path("a.zip"), {{"a.txt", "a"}}));
        const ProcessResult result = helper.install(helper.path("a.zip"), helper.extensions());
        QCOMPARE(result.exitCode, 0);
        // Messages meant for the log go to standard output instead, with this note in front, and
        // the install carries on.
        QVERIFY(result.standardOutput.contains("LogService not initialized. Message: Running in installer helper mode"));
        QCOMPARE(readFile(helper.extensions() + "/a.txt"), QString("a"));
    }
};

QTEST_GUILESS_MAIN(TestInstallerHelper)
#include "test_installer_helper.moc"
