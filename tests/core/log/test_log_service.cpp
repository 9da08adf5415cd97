/*
 * Checks the log service against real files: each disk test makes its own temporary folder,
 * initializes a LogService on it, logs a few entries and then reads back the log file, its
 * numbered older generations and the captured console. The formatting functions are tested on
 * their own with fixed times. The order of calls matters throughout: helper mode and folder
 * contents are set up before initialize(), while entries logged before it succeeds go to the
 * console alone. Rotation is tested after the write that crosses the threshold and during
 * initialization, and the helper tests show that links are refused and that the helper does not
 * rotate.
 */
#include "core/log/log_entry.h"
#include "core/log/log_service.h"
#include "console_capture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace mosswick;
using mosswick::test::ConsoleCapture;

namespace {

QString logsFolder(const QTemporaryDir &dir)
{
    return dir.path() + QStringLiteral("/Logs");
}

// Gives a null string when the file can't be opened, so a missing log shows up as a failed
// comparison in the calling test.
QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The parent folder must exist already. The file is closed on return, so its size and content are
// ready for the service. A failed QVERIFY marks the running test as failed but returns just from
// this helper, not from its caller.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Builds the time from local calendar fields, so the expected timestamps hold in whatever time
// zone the tests run.
std::chrono::system_clock::time_point localTime(int year, int month, int day, int hour, int minute, int second,
                                                int microseconds)
{
    std::tm local{};
    // std::tm counts years from 1900 and months from 0: March 2025 becomes 125 and 2.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving time applies on that date.
    local.tm_isdst = -1;
    // std::tm has no field below a second, so the microseconds are added after the conversion.
    return std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::microseconds(microseconds);
}

// Matches the head of an entry: three or six fraction digits, then the level, then the opening
// bracket of the source. INFO is padded to five characters to line up with ERROR; WARNING is
// longer and stays as it is.
const QRegularExpression entryStart(
    QStringLiteral(R"(^\[\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}(\d{3})?\] \[(INFO |WARNING|ERROR)\] \[)"));

} // namespace

class TestLogService : public QObject
{
    Q_OBJECT
private slots:
    // The fraction has three digits when the microseconds divide evenly by 1000, otherwise six:
    // 417000 gives .417, 417250 gives .417250, and 7 keeps its leading zeros as .000007.
    void timestamp_data()
    {
        QTest::addColumn<int>("microseconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole milliseconds") << 417000 << "2025-03-04T09:15:02.417";
        QTest::newRow("with microseconds") << 417250 << "2025-03-04T09:15:02.417250";
        QTest::newRow("zero fraction") << 0 << "2025-03-04T09:15:02.000";
        QTest::newRow("microseconds only") << 7 << "2025-03-04T09:15:02.000007";
    }
    void timestamp()
    {
        QFETCH(int, microseconds);
        QFETCH(QString, text);
        QCOMPARE(formatLocalTimestamp(localTime(2025, 3, 4, 9, 15, 2, microseconds)), text);
    }

    // The error and the stack trace each take a line of their own, in that order, and an absent
    // one leaves no empty line. The formatted entry has no line break at its end; that is added
    // when it is written.
    void entryFormat_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("withError");
        QTest::addColumn<bool>("withTrace");
        QTest::addColumn<QString>("entry");
        QTest::newRow("info") << int(LogLevel::info) << false << false
                              << "[2025-03-04T09:15:02.417] [INFO ] [Main] hello";
        QTest::newRow("warning") << int(LogLevel::warning) << false << false
                                 << "[2025-03-04T09:15:02.417] [WARNING] [Main] hello";
        QTest::newRow("error with both") << int(LogLevel::error) << true << true
                                         << "[2025-03-04T09:15:02.417] [ERROR] [Main] hello\nError: boom\n"
                                            "StackTrace: #0 here";
        QTest::newRow("error, trace only") << int(LogLevel::error) << false << true
                                           << "[2025-03-04T09:15:02.417] [ERROR] [Main] hello\nStackTrace: #0 here";
    }
    void entryFormat()
    {
        QFETCH(int, level);
        QFETCH(bool, withError);
        QFETCH(bool, withTrace);
        QFETCH(QString, entry);
        const auto error = withError ? std::optional<QString>(QStringLiteral("boom")) : std::nullopt;
        const auto trace = withTrace ? std::optional<QString>(QStringLiteral("#0 here")) : std::nullopt;
        QCOMPARE(formatLogEntry(localTime(2025, 3, 4, 9, 15, 2, 417000), LogLevel(level), QStringLiteral("Main"),
                                QStringLiteral("hello"), error, trace),
                 entry);
    }

    // The two spellings serve different places: the level name stands in log entries, the longer
    // text in the console line printed when a write fails.
    void levelTexts()
    {
        QCOMPARE(logLevelText(LogLevel::error), QStringLiteral("LogLevel.error"));
        QCOMPARE(logLevelName(LogLevel::warning), QStringLiteral("WARNING"));
    }

    void initializeCreatesFolderAndFirstEntry()
    {
        QTemporaryDir dir;
        // Neither the nested folder nor the base exists yet, so initialize() has to create the
        // whole path, including a name with non-ASCII letters.
        LogService log(dir.path() + QStringLiteral("/nested/Ünïcode base"));
        QVERIFY(!log.isInitialized());
        log.initialize();
        QVERIFY(log.isInitialized());
        QCOMPARE(log.minimumLevel(), LogLevel::info);
        QCOMPARE(log.logFile(), dir.path() + QStringLiteral("/nested/Ünïcode base/Logs/mosswick.log"));
        const QStringList lines = readFile(log.logFile()).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2); // one entry and the line break after it
        QVERIFY(entryStart.match(lines.first()).hasMatch());
        QVERIFY(lines.first().endsWith(QStringLiteral("[INFO ] [LogService] Logging service initialized successfully")));

        log.initialize(); // a second call writes nothing
        QCOMPARE(readFile(log.logFile()).count(QLatin1Char('\n')), 1);
    }

    // The console line before initialization carries the message alone: the source and the error
    // text "why" are dropped. Constructing the service must not create the folder either.
    void entriesBeforeInitializeReachOnlyTheConsole()
    {
        QTemporaryDir dir;
        LogService log(dir.path());
        ConsoleCapture capture(ConsoleCapture::Quiet);
        log.info(QStringLiteral("early"), QStringLiteral("Main"));
        log.error(QStringLiteral("early error"), QStringLiteral("Main"), QStringLiteral("why"));
        QCOMPARE(capture.text(), QStringLiteral("LogService not initialized. Message: early\n"
                                                "LogService not initialized. Message: early error\n"));
        QVERIFY(!QFile::exists(logsFolder(dir)));
    }

    void onlyWarningsAndErrorsAreEchoed()
    {
        QTemporaryDir dir;
        LogService log(dir.path());
        log.initialize();
        ConsoleCapture capture(ConsoleCapture::Quiet);
        log.info(QStringLiteral("quiet"), QStringLiteral("Main"));
        // No source is given here, so the entry falls back to InstallerHelper, as the expected
        // console text below shows.
        log.warning(QStringLiteral("careful"));
        log.error(QStringLiteral("failed"), QStringLiteral("Main"), QStringLiteral("disk full"),
                  QStringLiteral("#0 main"));
        const QString console = capture.text();
        QVERIFY(!console.contains(QStringLiteral("quiet")));
        QVERIFY(console.contains(QStringLiteral("[WARNING] [InstallerHelper] careful\n")));
        QVERIFY(console.contains(QStringLiteral("[ERROR] [Main] failed\nError: disk full\nStackTrace: #0 main\n")));
        const QString file = readFile(log.logFile());
        QVERIFY(file.contains(QStringLiteral("[INFO ] [Main] quiet\n")));
        QVERIFY(file.endsWith(QStringLiteral("[ERROR] [Main] failed\nError: disk full\nStackTrace: #0 main\n")));
    }

    // The limit itself is still allowed: a file of exactly the threshold stays, and one byte more
    // moves it to .1.
    void rotationThreshold_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("rotates");
        QTest::newRow("exactly 10 MiB after the entry") << LogService::rotationThreshold << false;
        QTest::newRow("one byte more") << LogService::rotationThreshold + 1 << true;
    }
    void rotationThreshold()
    {
        QFETCH(qint64, size);
        QFETCH(bool, rotates);
        QTemporaryDir dir;
        LogService log(dir.path());
        // A fixed time: the entry's length is known before it is written.
        const auto now = std::chrono::system_clock::now();
        // The clock and the length calculation below must share one instant. A time on a whole
        // millisecond prints three fraction digits fewer, which would shift the file size by three
        // bytes.
        log.setClock([now] { return now; });
        log.initialize();
        // Pad the file so that it has exactly `size` bytes once the next entry is in.
        const QString entryText = QStringLiteral("x");
        // Counted in UTF-8 bytes, plus one for the line break. With six fraction digits this entry
        // takes 43 bytes, so the file is padded to size - 43 before it is written.
        const qint64 entryLength =
            formatLogEntry(now, LogLevel::info, QStringLiteral("T"), entryText, std::nullopt, std::nullopt).toUtf8().size() + 1;
        {
            QFile file(log.logFile());
            // Resizing keeps the first entry and extends the file without writing megabytes of
            // text; rotation looks at the size, not the content.
            QVERIFY(file.resize(size - entryLength));
        }
        log.info(entryText, QStringLiteral("T"));
        if (!rotates)
            QCOMPARE(QFileInfo(log.logFile()).size(), size);
        QCOMPARE(QFile::exists(log.logFile() + QStringLiteral(".1")), rotates);
        if (rotates) {
            // Rotation follows the write, so the entry that crosses the threshold is still in the
            // old file. The new file then gets the rotation message.
            QCOMPARE(QFileInfo(log.logFile() + QStringLiteral(".1")).size(), size);
            QVERIFY(readFile(log.logFile()).endsWith(QStringLiteral("[LogService] Log file rotated successfully\n")));
        }
    }

    // Starts with a log already over the limit. It is rotated before the service counts as
    // initialized, so the rotation message takes the console route and the new file holds just the
    // initialization entry.
    void rotationDuringInitializeIsNotLogged()
    {
        QTemporaryDir dir;
        QDir().mkpath(logsFolder(dir));
        writeFile(logsFolder(dir) + QStringLiteral("/mosswick.log"), QByteArray(LogService::rotationThreshold + 1, 'a'));
        LogService log(dir.path());
        ConsoleCapture capture(ConsoleCapture::Quiet);
        log.initialize();
        QCOMPARE(capture.text(), QStringLiteral("LogService not initialized. Message: Log file rotated successfully\n"));
        // The unchanged size shows that nothing was appended to the old log before it was moved.
        QCOMPARE(QFileInfo(logsFolder(dir) + QStringLiteral("/mosswick.log.1")).size(), LogService::rotationThreshold + 1);
        const QString current = readFile(log.logFile());
        QCOMPARE(current.count(QLatin1Char('\n')), 1);
        QVERIFY(current.contains(QStringLiteral("Logging service initialized successfully")));
    }

    // Each older file moves up by one and the current log becomes .1, with gaps moving along. From
    // 1, 2 and 4 come 2, 3 and 5, plus the new 1. Generation 5 is dropped even when it is the only
    // one.
    void rotationKeepsGaps_data()
    {
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<QList<int>>("after");
        QTest::newRow("1, 2 and 4") << QList<int>{1, 2, 4} << QList<int>{1, 2, 3, 5};
        QTest::newRow("all five, oldest dropped") << QList<int>{1, 2, 3, 4, 5} << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("none") << QList<int>{} << QList<int>{1};
        QTest::newRow("only 5") << QList<int>{5} << QList<int>{1};
    }
    void rotationKeepsGaps()
    {
        QFETCH(QList<int>, before);
        QFETCH(QList<int>, after);
        QTemporaryDir dir;
        LogService log(dir.path());
        log.initialize();
        const QString base = logsFolder(dir) + QStringLiteral("/mosswick.log");
        for (int generation : before)
            writeFile(base + QLatin1Char('.') + QString::number(generation), QByteArray::number(generation));
        {
            QFile file(base);
            QVERIFY(file.resize(LogService::rotationThreshold + 1));
        }
        log.info(QStringLiteral("trigger"), QStringLiteral("T"));
        QList<int> present;
        // Looks one past the highest generation kept, so a file wrongly moved from 5 to 6 would be
        // found.
        for (int generation = 1; generation <= 6; ++generation) {
            if (QFile::exists(base + QLatin1Char('.') + QString::number(generation)))
                present.append(generation);
        }
        QCOMPARE(present, after);
        // Each old generation moved up by one: its content names where it came from.
        for (int generation : before) {
            // Generation 5 has no successor to compare, since it is removed.
            if (generation < 5)
                QCOMPARE(readFile(base + QLatin1Char('.') + QString::number(generation + 1)), QString::number(generation));
        }
        // The older generations hold a single digit each, so the large size proves that .1 is the
        // log just rotated.
        QVERIFY(QFileInfo(base + QStringLiteral(".1")).size() > LogService::rotationThreshold);
    }

    // A failed write must not throw or switch the service off. The message is saved to the
    // console, and logging resumes once the path is usable again.
    void failedWriteKeepsTheServiceGoing()
    {
        QTemporaryDir dir;
        LogService log(dir.path());
        log.initialize();
        QVERIFY(QFile::remove(log.logFile()));
        // A folder can't be opened for writing whatever rights the test runs with, which makes the
        // failure reliable where changed permissions would not be.
        QVERIFY(QDir().mkdir(log.logFile())); // the file's name is now taken by a folder
        ConsoleCapture capture(ConsoleCapture::Quiet);
        log.info(QStringLiteral("lost entry"), QStringLiteral("Main"));
        const QStringList lines = capture.text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.at(0).startsWith(QStringLiteral("Failed to write to log file: ")));
        QCOMPARE(lines.at(1), QStringLiteral("Original message: [LogLevel.info] Main: lost entry"));
        // The rotation test that follows every entry cannot measure a folder either.
        QVERIFY(lines.at(2).startsWith(QStringLiteral("Failed to rotate log file: ")));
        QVERIFY(log.isInitialized());

        // The entry below must create the file anew, without another initialize().
        QVERIFY(QDir().rmdir(log.logFile()));
        log.info(QStringLiteral("kept entry"), QStringLiteral("Main"));
        QVERIFY(readFile(log.logFile()).contains(QStringLiteral("[Main] kept entry")));
    }

    // The elevated helper appends as administrator to a folder any user may create: it refuses a
    // log path through a link, and it never rotates.
    void helperRefusesLinkedLogPaths_data()
    {
        QTest::addColumn<QString>("link");   // relative to the temporary folder
        QTest::addColumn<QString>("target"); // what the link points to
        QTest::addColumn<QString>("base");   // the log's base folder
        QTest::newRow("base folder") << "base" << "elsewhere" << "base";
        // The link sits above the base folder, so looking at the last part of the path alone would
        // not find it.
        QTest::newRow("a folder above") << "up" << "elsewhere" << "up/base";
        QTest::newRow("Logs folder") << "base/Logs" << "elsewhere" << "base";
        QTest::newRow("log file") << "base/Logs/mosswick.log" << "elsewhere/victim.txt" << "base";
        // The target does not exist, so a test for existence that follows links would report
        // nothing there, while opening the path to create a file could make elsewhere/new.txt.
        QTest::newRow("dangling log file link") << "base/Logs/mosswick.log" << "elsewhere/new.txt" << "base";
    }
    void helperRefusesLinkedLogPaths()
    {
        QFETCH(QString, link);
        QFETCH(QString, target);
        QFETCH(QString, base);
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.path() + "/elsewhere"));
        writeFile(dir.path() + "/elsewhere/victim.txt", "victim");
        // Creates just the folders above the link, because the link's own name must still be free.
        // For base/Logs that is base; for base it is the temporary folder itself.
        QVERIFY(QDir().mkpath(QFileInfo(dir.path() + "/" + link).path()));
        QVERIFY(QFile::link(dir.path() + "/" + target, dir.path() + "/" + link));

        LogService log(dir.path() + "/" + base);
        // Has to come before initialize(), which is where the path is checked and refused.
        log.setHelperMode(true);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, log.initialize());
        QVERIFY(!log.isInitialized());
        ConsoleCapture console(ConsoleCapture::Quiet);
        // After a refused start an entry must not reach the file by another way, so the target
        // folder is examined only after this call.
        log.info(QStringLiteral("not written"), QStringLiteral("InstallerHelper"));
        QCOMPARE(readFile(dir.path() + "/elsewhere/victim.txt"), QStringLiteral("victim"));
        // Comparing the whole listing also catches a newly created log, Logs folder or new.txt,
        // which the victim's content alone would not show.
        QCOMPARE(QDir(dir.path() + "/elsewhere").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("victim.txt")});
    }

    void helperLogsThroughPlainFolders()
    {
        QTemporaryDir dir;
        LogService log(dir.path() + QStringLiteral("/base"));
        log.setHelperMode(true);
        log.initialize();
        QVERIFY(log.isInitialized());
        log.info(QStringLiteral("helper entry"), QStringLiteral("InstallerHelper"));
        QVERIFY(readFile(log.logFile()).contains(QStringLiteral("[InstallerHelper] helper entry")));
        // The folder is held open from the start: a link planted in its place afterwards changes
        // nothing, the entries go on into the folder that was checked.
        const QString logs = log.logDirectory();
        // Renaming a folder does not disturb a handle already open on it, so the service goes on
        // writing to the same folder under its new name, while the old path now leads to
        // elsewhere.
        QVERIFY(QDir().rename(logs, dir.path() + QStringLiteral("/moved")));
        QVERIFY(QDir().mkpath(dir.path() + QStringLiteral("/elsewhere")));
        QVERIFY(QFile::link(dir.path() + QStringLiteral("/elsewhere"), logs));
        log.info(QStringLiteral("after the swap"), QStringLiteral("InstallerHelper"));
        QVERIFY(QDir(dir.path() + QStringLiteral("/elsewhere")).isEmpty());
        QVERIFY(readFile(dir.path() + QStringLiteral("/moved/mosswick.log")).contains(QStringLiteral("after the swap")));
    }

    // The helper's log file itself: a link or a second name planted in the held folder is never
    // written through.
    void helperRefusesAPlantedLogFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("symbolic link") << "link";
        QTest::newRow("hard link") << "hard";
    }
    // The file is replaced after a successful initialize(), so the check has to happen again when
    // an entry is written, not just at the start.
    void helperRefusesAPlantedLogFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        LogService log(dir.path() + QStringLiteral("/base"));
        log.setHelperMode(true);
        log.initialize();
        const QString victim = dir.path() + QStringLiteral("/victim.txt");
        writeFile(victim, "victim");
        // The log's name must be free before either kind of link can be made there.
        QVERIFY(QFile::remove(log.logFile()));
        if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(victim, log.logFile()));
        else
            QVERIFY(::link(QFile::encodeName(victim).constData(), QFile::encodeName(log.logFile()).constData()) == 0);
        ConsoleCapture console(ConsoleCapture::Quiet);
        log.info(QStringLiteral("not through"), QStringLiteral("InstallerHelper"));
        QCOMPARE(readFile(victim), QStringLiteral("victim"));
        QVERIFY(console.text().contains(QStringLiteral("Failed to write to log file: ")));
    }

    // A value from outside never starts an entry or a line of its own.
    void controlCharactersAreWrittenOut_data()
    {
        // Control characters and the Unicode line separator become visible escapes, while ordinary
        // non-ASCII letters stay. Backslashes already in the text are not doubled, so the written
        // form is meant for reading and can't be turned back without doubt.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("written");
        QTest::newRow("line feed") << QStringLiteral("/x\nevil::0:0::/root:/bin/sh") << QStringLiteral("/x\\nevil::0:0::/root:/bin/sh");
        QTest::newRow("carriage return") << QStringLiteral("a\rb") << QStringLiteral("a\\rb");
        QTest::newRow("escape sequence") << QStringLiteral("a\x1b[2Jb") << QStringLiteral("a\\u001b[2Jb");
        QTest::newRow("line separator") << QString::fromUtf16(u"a\u2028b") << QStringLiteral("a\\u2028b");
        QTest::newRow("plain text stays") << QStringLiteral("C:\\Program Files\\x ü") << QStringLiteral("C:\\Program Files\\x ü");
    }
    void controlCharactersAreWrittenOut()
    {
        QFETCH(QString, message);
        QFETCH(QString, written);
        QTemporaryDir dir;
        LogService log(dir.path());
        log.initialize();
        // The same value goes in as message and as error text, so both parts of the entry are
        // tested.
        log.error(message, QStringLiteral("InstallerHelper"), message);
        const QStringList lines = readFile(log.logFile()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // A line break let through in either part would raise this count.
        QCOMPARE(lines.size(), 3); // the start, the entry, its error
        QVERIFY(lines.at(1).endsWith(QStringLiteral("[InstallerHelper] ") + written));
        QCOMPARE(lines.at(2), QStringLiteral("Error: ") + written);
    }

    // Same oversized log as in the test of rotation during initialization, but in helper mode: it
    // must stay in place and grow with the new entries.
    void helperNeverRotates()
    {
        QTemporaryDir dir;
        QDir().mkpath(logsFolder(dir));
        writeFile(logsFolder(dir) + QStringLiteral("/mosswick.log"), QByteArray(LogService::rotationThreshold + 1, 'a'));
        LogService log(dir.path());
        log.setHelperMode(true);
        log.initialize();
        log.info(QStringLiteral("appended"), QStringLiteral("InstallerHelper"));
        QVERIFY(!QFile::exists(logsFolder(dir) + QStringLiteral("/mosswick.log.1")));
        QVERIFY(QFileInfo(log.logFile()).size() > LogService::rotationThreshold + 1);
    }

    // A folder can't be created beneath a regular file, whatever the rights. Outside helper mode
    // too, initialize() throws and the service stays uninitialized.
    void uncreatableFolderIsRaised()
    {
        QTemporaryDir dir;
        writeFile(dir.path() + QStringLiteral("/blocker"), "a file where a folder should be");
        LogService log(dir.path() + QStringLiteral("/blocker"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, log.initialize());
        QVERIFY(!log.isInitialized());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(TestLogService)
#include "test_log_service.moc"
