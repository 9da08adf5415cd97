// Elevation on Linux, really run: an unprivileged user (setpriv) installs a plugin into the plugin
// extensions folder, which root owns. The target is not writable, so the extraction goes through
// pkexec (a set-user-ID stand-in first on PATH, with pkexec's clean environment) and the helper,
// which writes the files as root, logs into root's own log folder, and never reads a file the user
// could not read. The starting process copies the helper's entries into the user's log.

#include "core/platform/append_file.h"
#include "zip_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace mosswick::test;

namespace {
constexpr uid_t unprivilegedUser = 65534; // nobody
constexpr gid_t unprivilegedGroup = 65534;

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestElevationAsUser : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;
    QString m_home;
    QString m_zip;
    QString m_stubFolder;

    // Runs the driver as the unprivileged user with the stand-in pkexec first on PATH; each
    // start of the stand-in is counted in prompts().
    QProcess *runAsUser(const QString &target, bool decline, const QStringList &batch = {})
    {
        auto *process = new QProcess(this);
        QProcessEnvironment environment;
        const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
        for (const QString &name : {QStringLiteral("ASAN_OPTIONS"), QStringLiteral("UBSAN_OPTIONS"),
                                    QStringLiteral("LSAN_OPTIONS")}) {
            if (own.contains(name))
                environment.insert(name, own.value(name));
        }
        environment.insert(QStringLiteral("PATH"), m_stubFolder + QStringLiteral(":/usr/bin:/bin"));
        environment.insert(QStringLiteral("HOME"), m_home);
        environment.insert(QStringLiteral("XDG_STATE_HOME"), m_home + QStringLiteral("/state"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/data"));
        if (decline)
            environment.insert(QStringLiteral("MOSSWICK_STUB_PKEXEC_DECLINE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("MOSSWICK_STUB_PKEXEC_COUNT"), prompts());
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::MergedChannels);
        const QStringList driverArguments = batch.isEmpty() ? QStringList{m_zip, target}
                                                            : QStringList{QStringLiteral("--all"), target} + batch;
        process->start(QStandardPaths::findExecutable(QStringLiteral("setpriv")),
                       QStringList{QStringLiteral("--reuid=%1").arg(unprivilegedUser),
                                   QStringLiteral("--regid=%1").arg(unprivilegedGroup), QStringLiteral("--clear-groups"),
                                   QStringLiteral("--"), QStringLiteral(ELEVATION_DRIVER),
                                   QStringLiteral(MOSSWICK_EXECUTABLE)} +
                           driverArguments);
        return process;
    }

    // The stand-in pkexec's count of its starts: one line each.
    QString prompts() const { return m_root.filePath(QStringLiteral("prompts")); }

    QString userLog() const { return m_home + QStringLiteral("/state/Mosswick/Logs/mosswick.log"); }

    // The plugin extensions folder of pkexec's clean environment (no ProgramFiles: /opt).
    static QString extensions() { return QStringLiteral("/opt/Common Files/Adobe/CEP/extensions"); }
    static QString helperLog() { return QStringLiteral(MOSSWICK_HELPER_LOG_FILE); }
    bool m_madeCommonFiles = false;

    // Runs the pkexec stand-in itself as the unprivileged user: the helper with these arguments.
    QProcess *helperAsUser(const QStringList &arguments)
    {
        auto *process = new QProcess(this);
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        process->setProcessEnvironment(environment);
        process->start(QStandardPaths::findExecutable(QStringLiteral("setpriv")),
                       QStringList{QStringLiteral("--reuid=%1").arg(unprivilegedUser),
                                   QStringLiteral("--regid=%1").arg(unprivilegedGroup), QStringLiteral("--clear-groups"),
                                   QStringLiteral("--"), m_stubFolder + QStringLiteral("/pkexec"),
                                   QStringLiteral(MOSSWICK_EXECUTABLE)} +
                           arguments);
        return process;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (geteuid() != 0)
            QFAIL("needs root to install the set-user-ID pkexec stand-in and to become another user");
        QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty());
        QVERIFY(m_root.isValid());
        QVERIFY(chmod(QFile::encodeName(m_root.path()).constData(), 0755) == 0);

        m_home = m_root.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(m_home));
        m_zip = m_home + QStringLiteral("/com.mosswick.colour's $plugin.zip");
        QVERIFY(writeZip(m_zip, {{QStringLiteral("com.mosswick.colour/CSXS/"), {}},
                                 {QStringLiteral("com.mosswick.colour/CSXS/manifest.xml"), QByteArray("<ExtensionManifest/>")},
                                 {QStringLiteral("com.mosswick.colour/index.html"), QByteArray("<html></html>")}}));
        QVERIFY(chown(QFile::encodeName(m_home).constData(), unprivilegedUser, unprivilegedGroup) == 0);
        QVERIFY(chown(QFile::encodeName(m_zip).constData(), unprivilegedUser, unprivilegedGroup) == 0);

        // pkexec is set-user-ID root; so is its stand-in, in a folder of root's.
        m_stubFolder = m_root.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(m_stubFolder));
        const QString stub = m_stubFolder + QStringLiteral("/pkexec");
        QVERIFY(QFile::copy(QStringLiteral(STUB_PKEXEC), stub));
        QVERIFY(chown(QFile::encodeName(stub).constData(), 0, 0) == 0);
        QVERIFY(chmod(QFile::encodeName(stub).constData(), 04755) == 0);

        // The real folder of the configuration: made here only when missing, and removed again.
        m_madeCommonFiles = !QFileInfo::exists(QStringLiteral("/opt/Common Files"));
        QVERIFY(QDir().mkpath(extensions()));
    }

    void cleanupTestCase()
    {
        QDir(extensions() + QStringLiteral("/com.mosswick.colour")).removeRecursively();
        if (m_madeCommonFiles)
            QDir(QStringLiteral("/opt/Common Files")).removeRecursively();
    }

    void pluginInstalledThroughPkexec()
    {
        const QString target = extensions() + QStringLiteral("/com.mosswick.colour");
        QScopedPointer<QProcess> driver(runAsUser(extensions(), false));
        QVERIFY(driver->waitForFinished(120000));
        const QString output = QString::fromLocal8Bit(driver->readAll());
        QVERIFY2(driver->exitStatus() == QProcess::NormalExit && driver->exitCode() == 0, qPrintable(output));
        QVERIFY2(output.contains(target + QStringLiteral("/CSXS/manifest.xml")), qPrintable(output));

        // Written by the helper as root, where the user could not have written.
        QCOMPARE(readAll(target + QStringLiteral("/CSXS/manifest.xml")), QByteArray("<ExtensionManifest/>"));
        QCOMPARE(readAll(target + QStringLiteral("/index.html")), QByteArray("<html></html>"));
        QCOMPARE(QFileInfo(target + QStringLiteral("/index.html")).ownerId(), 0u);
        QCOMPARE(QFileInfo(userLog()).ownerId(), static_cast<uint>(unprivilegedUser));

        // The helper logged into root's folder, which only root can change...
        const QFileInfo helperLogFile(helperLog());
        QCOMPARE(helperLogFile.ownerId(), 0u);
        QCOMPARE(QFileInfo(helperLogFile.path()).ownerId(), 0u);
        QVERIFY(!(QFileInfo(helperLogFile.path()).permissions() & (QFile::WriteGroup | QFile::WriteOther)));
        QVERIFY(QString::fromUtf8(readAll(helperLog())).contains(QStringLiteral("Installation completed successfully: ") + extensions()));
        // ...and its entries are in the user's log, next to the user's own, copied by the user's process.
        const QString log = QString::fromUtf8(readAll(userLog()));
        QVERIFY2(log.contains(QStringLiteral("[Main] Running in installer helper mode")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("[InstallerHelper] Extraction completed: 2 files")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("[InstallerHelper] Installation completed successfully: ") + extensions()),
                 qPrintable(log));
    }

    // Root reads no file on the user's behalf that the user could not read: an archive reached
    // through a link to a root-only folder is refused, and nothing is extracted from it.
    void rootOnlyArchiveIsNotRead()
    {
        const QString secret = m_root.filePath(QStringLiteral("secret"));
        QVERIFY(QDir().mkpath(secret));
        QVERIFY(chmod(QFile::encodeName(secret).constData(), 0700) == 0);
        QVERIFY(writeZip(secret + QStringLiteral("/secret.zip"),
                         {{QStringLiteral("com.mosswick.secret/shadow"), QByteArray("root only")}}));
        QVERIFY(chmod(QFile::encodeName(secret + QStringLiteral("/secret.zip")).constData(), 0600) == 0);
        const QString linked = m_home + QStringLiteral("/linked");
        QVERIFY(QFile::link(secret, linked));

        for (const QString &zip : {linked + QStringLiteral("/secret.zip"), secret + QStringLiteral("/secret.zip")}) {
            QScopedPointer<QProcess> helper(helperAsUser({QStringLiteral("--install-helper"), QStringLiteral("--mode"),
                                                          QStringLiteral("install"), QStringLiteral("--zip-path"), zip,
                                                          QStringLiteral("--output-path"), extensions()}));
            QVERIFY(helper->waitForFinished(120000));
            const QString error = QString::fromLocal8Bit(helper->readAllStandardError());
            QCOMPARE(helper->exitCode(), 1);
            QVERIFY2(error.contains(QStringLiteral("it does not belong to the user who asked for the install")),
                     qPrintable(error));
            QVERIFY(!QFileInfo::exists(extensions() + QStringLiteral("/com.mosswick.secret")));
        }
    }

    // Run as root, the helper logs nowhere a user could change, even where its configuration says
    // so: a log folder (or one on the way) that the user owns is refused, and nothing lands there.
    void helperLogsNowhereAUserOwns_data()
    {
        QTest::addColumn<QString>("folder"); // below the user's home
        QTest::newRow("the log folder") << "logs";
        QTest::newRow("a folder on the way") << "logs/below";
    }
    void helperLogsNowhereAUserOwns()
    {
        QFETCH(QString, folder);
        const QString logs = m_home + QStringLiteral("/") + folder;
        QVERIFY(QDir().mkpath(logs));
        QVERIFY(chown(QFile::encodeName(m_home + QStringLiteral("/logs")).constData(), unprivilegedUser, unprivilegedGroup) == 0);
        QProcess helper;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MOSSWICK_HELPER_LOG_DIR"), logs);
        helper.setProcessEnvironment(environment);
        helper.start(QStringLiteral(MOSSWICK_EXECUTABLE), {QStringLiteral("--install-helper"), QStringLiteral("--mode"),
                                                           QStringLiteral("uninstall"), QStringLiteral("--paths"),
                                                           extensions() + QStringLiteral("/com.mosswick.missing")});
        QVERIFY(helper.waitForFinished(120000));
        const QString output = QString::fromLocal8Bit(helper.readAllStandardOutput());
        QCOMPARE(helper.exitCode(), 0);
        QVERIFY2(output.contains(QStringLiteral("The log file is not available")) &&
                     output.contains(QStringLiteral("can be changed by another user")),
                 qPrintable(output));
        QCOMPARE(QDir(logs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        QDir(m_home + QStringLiteral("/logs")).removeRecursively();
    }

    // Started as the user wishes, the helper still writes only into its own plugin folder.
    void helperStartedByTheUserWritesNowhereElse()
    {
        const QString victim = m_root.filePath(QStringLiteral("cron.d"));
        QVERIFY(QDir().mkpath(victim));
        QScopedPointer<QProcess> helper(helperAsUser({QStringLiteral("--install-helper"), QStringLiteral("--mode"),
                                                      QStringLiteral("install"), QStringLiteral("--zip-path"), m_zip,
                                                      QStringLiteral("--output-path"), victim}));
        QVERIFY(helper->waitForFinished(120000));
        QCOMPARE(helper->exitCode(), 1);
        QVERIFY(QString::fromLocal8Bit(helper->readAllStandardError())
                    .startsWith(QStringLiteral("Error installing: Refusing to write to ") + victim + QStringLiteral(": ")));
        QVERIFY(QDir(victim).isEmpty());
    }

    // A log file the elevated helper creates in the user's folder (its first entry, a rotation)
    // stays the user's, so the user's own entries still reach it.
    void rootKeepsTheUsersLogFileTheUsers()
    {
        const QString folder = m_root.filePath(QStringLiteral("home/other-logs"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(chown(QFile::encodeName(folder).constData(), unprivilegedUser, unprivilegedGroup) == 0);
        const QString file = folder + QStringLiteral("/mosswick.log");
        QVERIFY(!mosswick::appendWithSingleWrite(file, "created by root\n").has_value());
        QVERIFY(!mosswick::appendWithSingleWrite(file, "appended by root\n").has_value());
        QCOMPARE(QFileInfo(file).ownerId(), static_cast<uint>(unprivilegedUser));
        QCOMPARE(readAll(file), QByteArray("created by root\nappended by root\n"));
    }

    void declinedPromptInstallsNothing()
    {
        const QString target = extensions() + QStringLiteral("/com.mosswick.colour");
        QDir(target).removeRecursively();
        QScopedPointer<QProcess> driver(runAsUser(extensions(), true));
        QVERIFY(driver->waitForFinished(120000));
        const QString output = QString::fromLocal8Bit(driver->readAll());
        QCOMPARE(driver->exitCode(), 1);
        QVERIFY2(output.contains(QStringLiteral(
                     "Installation cancelled or failed. Please try again with administrator privileges.")),
                 qPrintable(output));
        QVERIFY(!QFileInfo::exists(target));
    }

    // Three plugins in one elevated run: one prompt. A refused archive fails alone, with the
    // helper's reason; a declined prompt fails them all.
    void severalPluginsOnePrompt_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("all go in") << "good";
        QTest::newRow("one refused") << "refused";
        QTest::newRow("declined") << "declined";
    }
    void severalPluginsOnePrompt()
    {
        QFETCH(QString, kind);
        QStringList batch;
        QStringList folders;
        for (int i = 1; i <= 3; ++i) {
            const QString name = QStringLiteral("com.mosswick.batch%1").arg(i);
            folders << extensions() + QLatin1Char('/') + name;
            QDir(folders.last()).removeRecursively();
            const QString zip = m_home + QStringLiteral("/%1 $plugin's.zip").arg(name);
            QVERIFY(writeZip(zip, {{name + QStringLiteral("/index.html"), name.toUtf8()}}));
            QVERIFY(chown(QFile::encodeName(zip).constData(), unprivilegedUser, unprivilegedGroup) == 0);
            QFile digest(zip);
            QVERIFY(digest.open(QIODevice::ReadOnly));
            const QString sha = kind == "refused" && i == 2
                                    ? QString(64, QLatin1Char('0'))
                                    : QString::fromLatin1(QCryptographicHash::hash(digest.readAll(), QCryptographicHash::Sha256).toHex());
            batch << zip << sha;
        }
        QFile count(prompts());
        QVERIFY(count.open(QIODevice::WriteOnly | QIODevice::Truncate));
        count.close();
        QVERIFY(chown(QFile::encodeName(prompts()).constData(), unprivilegedUser, unprivilegedGroup) == 0);

        QScopedPointer<QProcess> driver(runAsUser(extensions(), kind == "declined", batch));
        QVERIFY(driver->waitForFinished(120000));
        const QString output = QString::fromLocal8Bit(driver->readAll());
        QCOMPARE(readAll(prompts()), QByteArray("prompt\n"));
        QCOMPARE(driver->exitCode(), kind == "good" ? 0 : 1);
        for (int i = 0; i < 3; ++i) {
            const bool goesIn = kind == "good" || (kind == "refused" && i != 1);
            const QString zip = batch.at(2 * i);
            QVERIFY2(output.contains((goesIn ? QStringLiteral("installed ") : QStringLiteral("failed ")) + zip), qPrintable(output));
            QCOMPARE(QFileInfo::exists(folders.at(i) + QStringLiteral("/index.html")), goesIn);
        }
        if (kind == "refused")
            QVERIFY2(output.contains(QStringLiteral("failed ") + batch.at(2) + QStringLiteral(": the archive changed after download")),
                     qPrintable(output));
        if (kind == "declined")
            QCOMPARE(output.count(QStringLiteral("Installation cancelled or failed. Please try again with administrator privileges.")), 3);
        for (const QString &folder : folders)
            QDir(folder).removeRecursively();
    }
};

QTEST_GUILESS_MAIN(TestElevationAsUser)
#include "test_elevation_as_user.moc"
