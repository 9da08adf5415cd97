// The built program started as a user or the operating system starts it: which run mode an argument
// list selects, and what start-up writes to the log.

#include "helper_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace mosswick::test;

namespace {

// Starts the program in application mode, waits until its log shows the mode, then ends it.
QString logOfApplicationStart(const QStringList &arguments, const QProcessEnvironment &env, const QString &root,
                              QString *console = nullptr)
{
    // An empty result means the program could not be started, which is different from the early
    // exit marked at the end.
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(MOSSWICK_EXECUTABLE), arguments);
    if (!process.waitForStarted())
        return {};
    // One limit of 30 seconds covers the whole wait. The loop ends sooner when the mode is
    // reported or the process exits.
    QDeadlineTimer deadline(30000);
    QByteArray output;
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        // Each read empties the buffer of the process, so the pieces are collected; the mode
        // message could otherwise be split between two reads and missed.
        output += process.readAllStandardOutput();
        // Both places are searched because a start without a usable log file reports its mode on
        // the console only.
        if (readLog(root).contains(QStringLiteral("Running in main application mode")) ||
            output.contains("Running in main application mode"))
            break;
        // This is the pause between two looks at the log, and it returns early if the process
        // exits. No event loop runs here, so the waiting call also lets QProcess take in new
        // output.
        process.waitForFinished(100);
    }
    // Still running: application mode keeps the window open until it is closed.
    const bool stillRunning = process.state() == QProcess::Running;
    // The state had to be read before this point, since afterwards the process is ended in any
    // case. A polite request comes first, and the process is killed if it has not gone after five
    // seconds. Waiting for the end also means that the log read below is no longer being written.
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
    output += process.readAllStandardOutput();
    if (console)
        *console = QString::fromUtf8(output);
    // The mark goes in front of the log instead of replacing it, so a failing test can still show
    // what was written before the exit.
    return stillRunning ? readLog(root) : QStringLiteral("<exited early>") + readLog(root);
}

} // namespace

// Each test starts the built program in an environment made from a temporary root of its own, so
// runs share no log. The tests then judge by the log under that root, the console output or the
// exit code.
class TestEntryPoint : public QObject
{
    Q_OBJECT
private slots:
    void chooseRunMode_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("loggedArguments");
        QTest::newRow("no arguments") << QStringList{} << "[]";
        // The link is logged only up to its question mark, because the code and state behind it
        // must not reach the log.
        QTest::newRow("sign-in return link")
            << QStringList{"nameapp://callback?code=secret-code&state=secret-state"} << "[nameapp://callback]";
        QTest::newRow("link in capitals") << QStringList{"NAMEAPP://callback?code=secret-code"} << "[NAMEAPP://callback]";
        // The flag is matched as a whole argument. With "=yes" attached it is an ordinary one, so
        // the application starts and the list is logged in full.
        QTest::newRow("flag with a value is not the flag")
            << QStringList{"--install-helper=yes", "--mode", "install"} << "[--install-helper=yes, --mode, install]";
        // A space inside an argument and a letter outside ASCII must both arrive unchanged, with
        // "a b" still a single argument.
        QTest::newRow("other arguments") << QStringList{"a b", "ç"} << "[a b, ç]";
    }
    void chooseRunMode()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, loggedArguments);
        QTemporaryDir root;
        const QString log = logOfApplicationStart(arguments, isolatedEnvironment(root.path()), root.path());
        QVERIFY2(!log.startsWith(QStringLiteral("<exited early>")), qPrintable(log));
        // The line break is part of the expected text, so anything logged after the closing
        // bracket, such as the rest of a link, makes this fail.
        QVERIFY(log.contains(QStringLiteral("[INFO ] [Main] Application starting... args: ") + loggedArguments + "\n"));
        QVERIFY(log.contains(QStringLiteral("[INFO ] [Main] Running in main application mode\n")));
        QVERIFY(!log.contains(QStringLiteral("installer helper mode")));
        QVERIFY(!log.contains(QStringLiteral("secret")));
        QVERIFY(log.indexOf(QStringLiteral("Logging service initialized successfully")) <
                log.indexOf(QStringLiteral("Application starting")));
    }

    // A link with quotes in it can arrive split into helper arguments; it must stay a link.
    void linkNeverStartsTheHelper_data()
    {
        QTest::addColumn<bool>("linkFirst");
        QTest::newRow("link first") << true;
        QTest::newRow("link last") << false;
    }
    void linkNeverStartsTheHelper()
    {
        QFETCH(bool, linkFirst);
        QTemporaryDir root;
        const QProcessEnvironment env = isolatedEnvironment(root.path());
        // The folder really exists, so an uninstall that wrongly ran on it would have something to
        // remove, and its presence afterwards means something.
        const QString victim = root.path() + QStringLiteral("/victim");
        QVERIFY(QDir().mkpath(victim));
        const QString link = QStringLiteral("nameapp:x?code=secret");
        QStringList arguments{QStringLiteral("--install-helper"), QStringLiteral("--mode"), QStringLiteral("uninstall"),
                              QStringLiteral("--paths"), victim};
        if (linkFirst)
            arguments.prepend(link);
        else
            arguments.append(link);
        const QString log = logOfApplicationStart(arguments, env, root.path());
        QVERIFY2(!log.startsWith(QStringLiteral("<exited early>")), qPrintable(log));
        QVERIFY(QFileInfo(victim).isDir());
        QVERIFY(log.contains(QStringLiteral("[INFO ] [Main] Application starting... args: [nameapp:x]\n")));
        // The five are the flag, --mode, uninstall, --paths and the folder. They are counted but
        // not listed, which is why the folder's path must be absent from the log too.
        QVERIFY(log.contains(QStringLiteral("[INFO ] [Main] Ignoring 5 other arguments beside the link\n")));
        QVERIFY(log.contains(QStringLiteral("[INFO ] [Main] Running in main application mode\n")));
        QVERIFY(!log.contains(QStringLiteral("installer helper mode")));
        QVERIFY(!log.contains(victim));
        QVERIFY(!log.contains(QStringLiteral("secret")));
    }

    // The flag stands last here, behind the mode and its value, and still selects the helper. The
    // list names no paths, and the run has to end by itself with exit code 1.
    void helperFlagAnywhereSelectsHelperMode()
    {
        QTemporaryDir root;
        const ProcessResult result = runMosswick({QStringLiteral("--mode"), QStringLiteral("install"),
                                                  QStringLiteral("--install-helper")},
                                                 isolatedEnvironment(root.path()));
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 1);
        const QString log = readLog(root.path());
        QVERIFY(log.contains(QStringLiteral("[Main] Application starting... args: [--mode, install, --install-helper]\n")));
        QVERIFY(log.contains(QStringLiteral("[INFO ] [Main] Running in installer helper mode\n")));
        QVERIFY(!log.contains(QStringLiteral("Running in main application mode")));
    }

    void helperNeedsNoDisplay()
    {
        QTemporaryDir root;
        QProcessEnvironment env = isolatedEnvironment(root.path());
        // With the platform choice and both display variables gone, a graphical start on a Linux
        // desktop system would find no display and abort. Exit code 0 therefore shows that the
        // helper gets by without one.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // The path given was not created by this test. Uninstalling something that is absent still
        // counts as success.
        const ProcessResult result =
            runMosswick({QStringLiteral("--install-helper"), QStringLiteral("--mode"), QStringLiteral("uninstall"),
                         QStringLiteral("--paths"), isolatedExtensionsFolder(root.path()) + QStringLiteral("/nothing")},
                        env);
        QCOMPARE(result.exitCode, 0);
        QVERIFY(result.standardOutput.endsWith(QStringLiteral("Uninstallation completed\n")));
    }

    void applicationStartsWithoutALogFolder()
    {
        QTemporaryDir root;
        QProcessEnvironment env = isolatedEnvironment(root.path());
        // An ordinary file takes the place of the state folder. No folder can be created beneath a
        // file, so the log cannot be opened, whatever rights the user running the test has.
        QFile blocker(root.path() + QStringLiteral("/state-file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        env.insert(QStringLiteral("XDG_STATE_HOME"), blocker.fileName());
        QString console;
        // The log file cannot serve as evidence in this test, so the console output is fetched as
        // well and the checks below rely on it.
        const QString log = logOfApplicationStart({}, env, root.path(), &console);
        QVERIFY2(!log.startsWith(QStringLiteral("<exited early>")), qPrintable(console));
        QVERIFY(console.contains(QStringLiteral("The log file is not available, continuing without it: ")));
        // Without the log service, messages go to the console behind this prefix. It is also the
        // text by which logOfApplicationStart() notices that the application is up.
        QVERIFY(console.contains(QStringLiteral("LogService not initialized. Message: Running in main application mode")));
    }
};

// The test process needs no graphical application of its own, because the window belongs to the
// program it starts.
QTEST_GUILESS_MAIN(TestEntryPoint)
#include "test_entry_point.moc"
