// Elevation on Linux, really run: an unprivileged user (setpriv) installs a plugin into a folder
// owned by root. The target is not writable, so the extraction goes through pkexec (a set-user-ID
// stand-in first on PATH, with pkexec's clean environment) and the helper, which must write the
// files as root and log into the user's log, named on its command line.

#include "core/log/append_file.h"
#include "zip_fixture.h"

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

    // Runs the driver as the unprivileged user with the stand-in pkexec first on PATH.
    QProcess *runAsUser(const QString &target, bool decline)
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
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QStandardPaths::findExecutable(QStringLiteral("setpriv")),
                       {QStringLiteral("--reuid=%1").arg(unprivilegedUser),
                        QStringLiteral("--regid=%1").arg(unprivilegedGroup), QStringLiteral("--clear-groups"),
                        QStringLiteral("--"), QStringLiteral(ELEVATION_DRIVER), QStringLiteral(MOSSWICK_EXECUTABLE),
                        m_zip, target});
        return process;
    }

    QString userLog() const { return m_home + QStringLiteral("/state/Mosswick/Logs/mosswick.log"); }

private Q_SLOTS:
    void initTestCase()
    {
        if (geteuid() != 0)
            QSKIP("needs root to install the set-user-ID pkexec stand-in and to become another user");
        QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty());
        QVERIFY(m_root.isValid());
        QVERIFY(chmod(QFile::encodeName(m_root.path()).constData(), 0755) == 0);

        m_home = m_root.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(m_home));
        m_zip = m_home + QStringLiteral("/com.mosswick.colour's $plugin.zip");
        QVERIFY(writeZip(m_zip, {{QStringLiteral("CSXS/"), {}},
                                 {QStringLiteral("CSXS/manifest.xml"), QByteArray("<ExtensionManifest/>")},
                                 {QStringLiteral("index.html"), QByteArray("<html></html>")}}));
        QVERIFY(chown(QFile::encodeName(m_home).constData(), unprivilegedUser, unprivilegedGroup) == 0);
        QVERIFY(chown(QFile::encodeName(m_zip).constData(), unprivilegedUser, unprivilegedGroup) == 0);

        // pkexec is set-user-ID root; so is its stand-in, in a folder of root's.
        m_stubFolder = m_root.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(m_stubFolder));
        const QString stub = m_stubFolder + QStringLiteral("/pkexec");
        QVERIFY(QFile::copy(QStringLiteral(STUB_PKEXEC), stub));
        QVERIFY(chown(QFile::encodeName(stub).constData(), 0, 0) == 0);
        QVERIFY(chmod(QFile::encodeName(stub).constData(), 04755) == 0);

        QVERIFY(QDir().mkpath(m_root.filePath(QStringLiteral("opt/CEP/extensions"))));
    }

    void pluginInstalledThroughPkexec()
    {
        const QString target = m_root.filePath(QStringLiteral("opt/CEP/extensions/com.mosswick.colour"));
        QScopedPointer<QProcess> driver(runAsUser(target, false));
        QVERIFY(driver->waitForFinished(120000));
        const QString output = QString::fromLocal8Bit(driver->readAll());
        QVERIFY2(driver->exitStatus() == QProcess::NormalExit && driver->exitCode() == 0, qPrintable(output));
        QVERIFY2(output.contains(target + QStringLiteral("/CSXS/manifest.xml")), qPrintable(output));

        // Written by the helper as root, where the user could not have written.
        QCOMPARE(readAll(target + QStringLiteral("/CSXS/manifest.xml")), QByteArray("<ExtensionManifest/>"));
        QCOMPARE(readAll(target + QStringLiteral("/index.html")), QByteArray("<html></html>"));
        QCOMPARE(QFileInfo(target + QStringLiteral("/index.html")).ownerId(), 0u);
        QCOMPARE(QFileInfo(userLog()).ownerId(), static_cast<uint>(unprivilegedUser));

        // The helper's entries are in the user's log, next to the user's own.
        const QString log = QString::fromUtf8(readAll(userLog()));
        QVERIFY2(log.contains(QStringLiteral("[Main] Running in installer helper mode")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("[InstallerHelper] Extraction completed: 2 files")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("[InstallerHelper] Installation completed successfully: ") + target),
                 qPrintable(log));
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
        const QString target = m_root.filePath(QStringLiteral("opt/CEP/extensions/com.mosswick.declined"));
        QScopedPointer<QProcess> driver(runAsUser(target, true));
        QVERIFY(driver->waitForFinished(120000));
        const QString output = QString::fromLocal8Bit(driver->readAll());
        QCOMPARE(driver->exitCode(), 1);
        QVERIFY2(output.contains(QStringLiteral(
                     "Installation cancelled or failed. Please try again with administrator privileges.")),
                 qPrintable(output));
        QVERIFY(!QFileInfo::exists(target));
    }
};

QTEST_GUILESS_MAIN(TestElevationAsUser)
#include "test_elevation_as_user.moc"
