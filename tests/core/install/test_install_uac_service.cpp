#include "core/errors.h"
#include "core/log/log_service.h"
#include "core/install/uac_service.h"
#include "engine_test_support.h"
#include "console_capture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace mosswick;
using namespace mosswick::test;

class TestUacService : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        qputenv("XDG_STATE_HOME", m_root.filePath(QStringLiteral("state")).toLocal8Bit());
        qputenv("ProgramFiles", m_root.filePath(QStringLiteral("Program Files")).toLocal8Bit());
        UacService::setExecutablePath(QStringLiteral(MOSSWICK_EXECUTABLE));
    }

    // The exact PowerShell command Windows is given, whatever the paths contain.
    void windowsCommand()
    {
        const QString executable = QStringLiteral("C:\\Program Files\\Mosswick's $app\\Mosswick.exe");
        const QStringList arguments =
            UacService::installArguments(QStringLiteral("C:\\Users\\a b\\Temp\\download_1.zip"),
                                         QStringLiteral("C:\\Program Files (x86)\\Common Files\\Adobe\\CEP\\extensions\\"));
        const UacService::Command command =
            UacService::elevationCommand(executable, arguments, PathStyle::Windows, false, QStringLiteral("C:\\Windows"));
        // By its absolute path: a bare name is looked up in the application's and the current folder first.
        QCOMPARE(command.program, QStringLiteral("C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"));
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
        QCOMPARE(command.arguments[1], expected);
        QCOMPARE(UacService::argumentListText({QStringLiteral("it's \"$x\"")}), QStringLiteral("'\"it''s \\\"$x\\\"\"'"));
    }

    void posixCommand()
    {
        const QStringList arguments = UacService::uninstallArguments({QStringLiteral("/opt/a b"), QStringLiteral("/opt/c")});
        QCOMPARE(arguments, (QStringList{QStringLiteral("--install-helper"), QStringLiteral("--mode"),
                                         QStringLiteral("uninstall"), QStringLiteral("--paths"),
                                         QStringLiteral("/opt/a b,/opt/c")}));
        const UacService::Command asRoot =
            UacService::elevationCommand(QStringLiteral("/usr/bin/Mosswick"), arguments, PathStyle::Posix, true, QString());
        QCOMPARE(asRoot.program, QStringLiteral("/usr/bin/Mosswick"));
        QCOMPARE(asRoot.arguments, arguments);
        const UacService::Command asUser =
            UacService::elevationCommand(QStringLiteral("/usr/bin/Mosswick"), arguments, PathStyle::Posix, false, QString());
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
        QTest::newRow("declined prompt (pkexec)") << QStringList{QStringLiteral("-c"), QStringLiteral("exit 126")} << false;
        // 1223 on Windows; a POSIX status keeps its low eight bits (199), still not 0.
        QTest::newRow("declined prompt (PowerShell)") << QStringList{QStringLiteral("-c"), QStringLiteral("exit 1223")}
                                                      << false;
        QTest::newRow("killed") << QStringList{QStringLiteral("-c"), QStringLiteral("kill -9 $$")} << false;
    }

    void exitCodeDecides()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, expected);
        ConsoleCapture console(ConsoleCapture::Quiet);
        QCOMPARE(awaitTask(UacService::runWithElevation(QStringLiteral("/bin/sh"), arguments)), expected);
        QVERIFY(console.text().startsWith(QLatin1String("argsString: '\"-c\"', ")));
    }

    void unstartableProgramRaises()
    {
        const QString failure =
            failureOf<Error>(UacService::runWithElevation(m_root.filePath(QStringLiteral("missing")), {}));
        QVERIFY2(failure.startsWith(QLatin1String("Cannot start")), qPrintable(failure));
    }

    void helperRemovesPaths()
    {
        const QString extensions = m_root.filePath(QStringLiteral("Program Files/Common Files/Adobe/CEP/extensions"));
        const QString folder = extensions + QStringLiteral("/com.it's $x");
        QVERIFY(writeFile(folder + QStringLiteral("/a/b.txt"), "b"));
        QVERIFY(awaitTask(UacService::uninstallWithElevation({folder})));
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(QFileInfo::exists(extensions));
    }

    // The digest the application verified travels with the install form; without one the form is
    // the plain seven arguments.
    void installArgumentsCarryTheDigest()
    {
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
        QVERIFY(writeFile(helperLogs + QStringLiteral("/mosswick.log"), "[old] before the run\n"));
        qputenv("MOSSWICK_HELPER_LOG_DIR", helperLogs.toLocal8Bit());
        LogService &log = LogService::instance();
        log.initialize();
        QVERIFY(log.isInitialized());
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
        const QString victim = m_root.filePath(QStringLiteral("victim"));
        QVERIFY(writeFile(victim + QStringLiteral("/keep.txt"), "k"));
        const QString failure =
            failureOf<Error>(UacService::uninstallWithElevation({m_root.filePath(QStringLiteral("x,")) + victim}));
        QVERIFY2(failure.contains(QLatin1String("comma")), qPrintable(failure));
        QVERIFY(QFileInfo::exists(victim + QStringLiteral("/keep.txt")));
    }
};

QTEST_GUILESS_MAIN(TestUacService)
#include "test_install_uac_service.moc"
