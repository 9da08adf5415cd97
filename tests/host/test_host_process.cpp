// The built program as a user starts it: one first instance per session, later starts hand their
// link to it and end with 0, helper starts run beside it.

#include "helper_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include <unistd.h>

using namespace mosswick::test;

namespace {
// The tests' only outside sign that a message arrived; it has to match the program's console text
// exactly.
const QString receivedLine = QStringLiteral("Received link from another instance");

// Returns without waiting for the start, so callers check waitForStarted themselves. If a failed
// check leaves a test early, destroying the QProcess kills a program that is still running.
std::unique_ptr<QProcess> startMosswick(const QProcessEnvironment &environment, const QStringList &arguments = {})
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->start(QStringLiteral(MOSSWICK_EXECUTABLE), arguments);
    return process;
}

// Asks the program to end and kills it only after 20 seconds. Output it wrote before ending can
// still be read from the process afterwards.
void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
    }
}

// One isolated profile per test, so each begins without a first instance. Declare it ahead of the
// processes: they are then destroyed before their folder is removed.
class Fixture
{
public:
    Fixture() : environment(isolatedEnvironment(root.path())) {}
    // The name carries the user id, as in Mosswick-1000.socket for id 1000. The tests take the
    // file's appearance as the sign that a first instance is listening.
    QString socketPath() const { return root.path() + QStringLiteral("/runtime/Mosswick-%1.socket").arg(getuid()); }
    // Must stay declared before environment: members are initialised in this order, and
    // environment is built from root's path.
    QTemporaryDir root;
    QProcessEnvironment environment;
};
} // namespace

class TestHostProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void laterStartHandsItsLinkToTheFirst_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // The SECRET prefix marks the values that must not show up in any output or log; the test
        // searches for it.
        QTest::newRow("sign-in link") << QStringList{QStringLiteral("nameapp://auth?code=SECRETCODE&state=SECRETSTATE")};
        QTest::newRow("no link") << QStringList{};
        // Without --install-helper, the mode words must not turn this into a helper start; it has
        // to end as an ordinary later start.
        QTest::newRow("hostile arguments")
            << QStringList{QStringLiteral("--mode"), QStringLiteral("uninstall"), QStringLiteral("$(id)`id`;|&"),
                           QStringLiteral("NameApp://x?code=SECRETCODE"), QString()};
    }

    void laterStartHandsItsLinkToTheFirst()
    {
        QFETCH(QStringList, arguments);
        Fixture fixture;
        auto first = startMosswick(fixture.environment);
        QVERIFY(first->waitForStarted());
        // Without this wait the second start could win the race and become the first instance
        // itself.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(fixture.socketPath()), 60000);

        const ProcessResult later = runMosswick(arguments, fixture.environment, 60000);
        QVERIFY(later.finished);
        QCOMPARE(later.exitCode, 0);
        QString output;
        // Each read empties the pipe, so the pieces are joined: the line may arrive split over two
        // reads, and the text is searched again below.
        QTRY_VERIFY2_WITH_TIMEOUT((output += QString::fromUtf8(first->readAllStandardOutput())).contains(receivedLine), qPrintable(output + QString::fromUtf8(first->readAllStandardError())), 20000);
        QCOMPARE(first->state(), QProcess::Running);

        // Ending the program first makes sure that what it writes while shutting down is searched
        // too.
        stop(*first);
        output += QString::fromUtf8(first->readAll());
        QVERIFY2(!output.contains(QLatin1String("SECRET")), qPrintable(output));
        QVERIFY(!readLog(fixture.root.path()).contains(QLatin1String("SECRET")));
        QVERIFY(!later.standardOutput.contains(QLatin1String("SECRET")));
    }

    void simultaneousStartsYieldOneFirstInstance()
    {
        Fixture fixture;
        std::vector<std::unique_ptr<QProcess>> starts;
        for (int i = 0; i < 4; ++i)
            starts.push_back(startMosswick(fixture.environment, {QStringLiteral("nameapp://start?n=%1").arg(i)}));
        for (auto &start : starts)
            QVERIFY(start->waitForStarted());

        // All but one hand over and end with 0; the one left is the first instance.
        auto running = [&] {
            // State changes are noticed while the event loop runs, which the retrying comparison
            // below provides between its counts.
            int count = 0;
            for (auto &start : starts)
                count += start->state() == QProcess::Running ? 1 : 0;
            return count;
        };
        QTRY_COMPARE_WITH_TIMEOUT(running(), 1, 90000);
        QProcess *first = nullptr;
        for (auto &start : starts) {
            if (start->state() == QProcess::Running) {
                first = start.get();
                continue;
            }
            // Checked ahead of the exit code, which means nothing after a crash.
            QCOMPARE(start->exitStatus(), QProcess::NormalExit);
            QCOMPARE(start->exitCode(), 0);
        }
        QVERIFY(QFile::exists(fixture.socketPath()));
        QString output;
        // Four starts less the one still running leave three messages. Every start carried a link,
        // and the count shows that none was lost or delivered twice.
        QTRY_COMPARE_WITH_TIMEOUT((output += QString::fromUtf8(first->readAllStandardOutput())).count(receivedLine), 3,
                                  20000);
        stop(*first);
    }

    void helperStartsRunBesideTheFirstInstance()
    {
        Fixture fixture;
        auto first = startMosswick(fixture.environment);
        QVERIFY(first->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(fixture.socketPath()), 60000);

        // An empty file inside the isolated profile; its disappearance proves that the helper
        // really did the uninstall and did not merely exit with 0.
        const QString doomed = isolatedExtensionsFolder(fixture.root.path()) + QStringLiteral("/doomed.txt");
        QVERIFY(QDir().mkpath(isolatedExtensionsFolder(fixture.root.path())));
        QFile file(doomed);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const ProcessResult helper = runMosswick(
            {QStringLiteral("--install-helper"), QStringLiteral("--mode"), QStringLiteral("uninstall"),
             QStringLiteral("--paths"), doomed},
            fixture.environment, 60000);
        QVERIFY(helper.finished);
        QCOMPARE(helper.exitCode, 0);
        QVERIFY(!QFile::exists(doomed));

        // The helper did its own work: it did not reach the first instance. That one is another
        // process and nothing tells that a message did not come: the wait gives one that was sent
        // time to arrive.
        QTest::qWait(300);
        QCOMPARE(first->state(), QProcess::Running);
        // Nothing has been read from the first instance before, so this covers all its output
        // since the start.
        QVERIFY(!QString::fromUtf8(first->readAllStandardOutput()).contains(receivedLine));
        stop(*first);
    }

    void firstInstanceRegistersTheScheme()
    {
        Fixture fixture;
        auto first = startMosswick(fixture.environment);
        QVERIFY(first->waitForStarted());
        const QString entry = fixture.root.path() + QStringLiteral("/data/applications/mosswick-nameapp.desktop");
        // The entry is written some time after the process starts, so its existence is polled for.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(entry), 60000);
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains("MimeType=x-scheme-handler/nameapp;"));
        // The path is quoted so that one with spaces stays a single argument; the desktop puts the
        // clicked link in place of %u.
        QVERIFY(text.contains("Exec=\"" + QFileInfo(QStringLiteral(MOSSWICK_EXECUTABLE)).absoluteFilePath().toUtf8() +
                              "\" %u"));
        stop(*first);
    }
};

// The tests need an event loop for QProcess but no display of their own, so a core application is
// enough.
QTEST_GUILESS_MAIN(TestHostProcess)
#include "test_host_process.moc"
