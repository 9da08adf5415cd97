/*
 * Runs the built executable as a child process and prepares the folders and variables that keep it
 * inside a test's root. The usual order is isolatedEnvironment(), then runMosswick() with its
 * result, then readLog() with the same root. The folder functions must build on the same root and
 * "/Program Files" path as the environment.
 */
#include "helper_process.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace mosswick::test {

ProcessResult runMosswick(const QStringList &arguments, const QProcessEnvironment &environment, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(MOSSWICK_EXECUTABLE), arguments);
    ProcessResult result;
    // A program that never started keeps the defaults: finished false and exit code -1.
    if (!process.waitForStarted())
        return result;
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        // Waits for the killed process to be gone before its status and remaining output are read.
        process.waitForFinished();
    }
    // A crash also gives -1, but with finished true; after a timeout finished is false.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardOutput = QString::fromUtf8(process.readAllStandardOutput());
    result.standardError = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QProcessEnvironment isolatedEnvironment(const QString &root)
{
    // Starts from the real environment, so variables not replaced below, such as PATH, still reach
    // the child.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), root + QStringLiteral("/state"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("APPDATA"), root + QStringLiteral("/appdata"));
    environment.insert(QStringLiteral("TMPDIR"), root + QStringLiteral("/tmp"));
    // Lets the executable run on a machine without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("ProgramFiles"), root + QStringLiteral("/Program Files"));
    // A helper run as root logs into the folder of its own configuration; a test build lets the
    // test name it, here the same folder as the user's log, so that both read alike.
    environment.insert(QStringLiteral("MOSSWICK_HELPER_LOG_DIR"), root + QStringLiteral("/state/Mosswick/Logs"));
    // The Program Files folder is not created here; a test that needs it makes it.
    for (const char *folder : {"/home", "/state", "/data", "/config", "/runtime", "/appdata", "/tmp"})
        QDir().mkpath(root + QLatin1String(folder));
    // The runtime folder must be open to its owner alone, as the XDG base directory rules ask.
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return environment;
}

QString isolatedExtensionsFolder(const QString &root)
{
    return root + QStringLiteral("/Program Files/Common Files/Adobe/CEP/extensions");
}

QString isolatedMediaCoreFolder(const QString &root)
{
    return root + QStringLiteral("/Program Files/Adobe/Common/Plug-ins/7.0/MediaCore");
}

QString readLog(const QString &root)
{
    QFile file(root + QStringLiteral("/state/Mosswick/Logs/mosswick.log"));
    // A log that was never written reads the same as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace mosswick::test
