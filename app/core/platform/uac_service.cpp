/*
 * Starts this program again as a helper with administrator rights, to install or uninstall, and
 * reports whether it succeeded. The two public coroutines build the helper's arguments, add the
 * log folder and pass them to runWithElevation(). There elevationCommand() wraps them for the
 * platform: a PowerShell script on Windows, pkexec elsewhere, or the bare program when already
 * root. The result is true only for a normal exit with code 0; a failed start raises an Error
 * unless its text says it was cancelled.
 */
#include "uac_service.h"

#include "core/errors.h"
#include "core/install/installer_helper.h"
#include "core/log/log_service.h"
#include "core/utils/console.h"
#include "signal_waker.h"
#include "win32/powershell_command.h"

#include <QCoreApplication>
#include <QProcess>

#include <string>
#include <vector>

#ifdef _WIN32
#include "win32/system_folders.h"
#else
#include <unistd.h>
#endif

namespace mosswick {

namespace {

// Empty means no override, so setting an empty path brings back the running program's own path.
QString &executableOverride()
{
    static QString path;
    return path;
}

std::vector<std::string> toUtf8(const QStringList &texts)
{
    std::vector<std::string> result;
    result.reserve(static_cast<size_t>(texts.size()));
    for (const QString &text : texts)
        result.push_back(text.toStdString());
    return result;
}

bool processIsElevated()
{
#ifdef _WIN32
    return false; // the consent prompt is always asked for
#else
    return geteuid() == 0;
#endif
}

// The helper logs into this process's log folder, whatever user it runs as.
QStringList logFolderArguments()
{
    const LogService &log = LogService::instance();
    // Before the log is set up there is no folder to pass on, so the option is left out
    // altogether.
    if (!log.isInitialized())
        return {};
    return {helperLogFolderOption, log.logDirectory()};
}

// Only the Windows branch of elevationCommand() uses this, to find PowerShell, so it is empty
// elsewhere.
QString systemRoot()
{
#ifdef _WIN32
    return QString::fromStdString(win32::windowsFolder());
#else
    return QString();
#endif
}

// For the log only: a newline inside an argument becomes "; ", so a script of several lines takes
// one. Arguments are not quoted, so one with spaces looks like several.
QString oneLine(const UacService::Command &command)
{
    QString line = command.program;
    for (const QString &argument : command.arguments)
        line += QLatin1Char(' ') + QString(argument).replace(QLatin1Char('\n'), QLatin1String("; "));
    return line;
}

} // namespace

QStringList UacService::installArguments(const QString &zipPath, const QString &outputFolder)
{
    return {QStringLiteral("--install-helper"), QStringLiteral("--mode"),        QStringLiteral("install"),
            QStringLiteral("--zip-path"),       zipPath,                         QStringLiteral("--output-path"),
            outputFolder};
}

QStringList UacService::uninstallArguments(const QStringList &paths)
{
    // The paths travel as one argument: "/a" and "/b" become "/a,/b". A comma inside a path would
    // split it in two, so callers must rule that out first.
    return {QStringLiteral("--install-helper"), QStringLiteral("--mode"), QStringLiteral("uninstall"),
            QStringLiteral("--paths"), paths.join(QLatin1Char(','))};
}

QString UacService::argumentListText(const QStringList &arguments)
{
    return QString::fromStdString(win32::argumentListText(toUtf8(arguments)));
}

// Platform, rights and system folder come in as parameters, so each branch can be tried on any
// machine. On POSIX, "/opt/app" without rights becomes "pkexec /opt/app ..." and with rights runs
// as it is. The Windows branch returns before alreadyElevated is looked at.
UacService::Command UacService::elevationCommand(const QString &executable, const QStringList &arguments,
                                                 PathStyle platform, bool alreadyElevated,
                                                 const QString &systemRoot)
{
    if (platform == PathStyle::Windows) {
        const std::string script = win32::elevationScript(executable.toStdString(), toUtf8(arguments));
        return {QString::fromStdString(win32::windowsPowerShellPath(systemRoot.toStdString())),
                {QStringLiteral("-Command"), QString::fromStdString(script)}};
    }
    if (alreadyElevated)
        return {executable, arguments};
    return {QStringLiteral("pkexec"), QStringList{executable} + arguments};
}

QString UacService::executablePath()
{
    if (!executableOverride().isEmpty())
        return executableOverride();
    return QCoreApplication::applicationFilePath();
}

void UacService::setExecutablePath(const QString &path)
{
    executableOverride() = path;
}

QCoro::Task<bool> UacService::installWithElevation(QString zipPath, QString outputFolder)
{
    consoleLine(QStringLiteral("zipPath: ") + zipPath);
    consoleLine(QStringLiteral("outputPath: ") + outputFolder);
    co_return co_await runWithElevation(executablePath(), installArguments(zipPath, outputFolder) + logFolderArguments());
}

QCoro::Task<bool> UacService::uninstallWithElevation(QStringList paths)
{
    // All paths are tested before the helper starts, so one path with a comma stops the whole
    // removal and nothing is removed.
    for (const QString &path : paths) {
        if (path.contains(QLatin1Char(',')))
            throw Error(QStringLiteral("Cannot remove %1 with rights: a path with a comma cannot be handed over")
                            .arg(path));
    }
    co_return co_await runWithElevation(executablePath(), uninstallArguments(paths) + logFolderArguments());
}

QCoro::Task<bool> UacService::runWithElevation(QString executable, QStringList arguments)
{
    consoleLine(QStringLiteral("argsString: ") + argumentListText(arguments));
    const Command command = elevationCommand(executable, arguments, nativePathStyle(), processIsElevated(), systemRoot());
    QProcess process;
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    // Awaiting only "finished" would never end for a program that could not be started.
    SignalWaker waker;
    // Both signals are watched before start(), which may report an error before it returns.
    waker.watch(&process, &QProcess::finished);
    waker.watch(&process, &QProcess::errorOccurred);
    try {
        process.start();
        // The state decides, not the signal: an error that leaves the process running only causes
        // another wait, and a start that failed at once skips the loop.
        while (process.state() != QProcess::NotRunning)
            co_await waker.next();
        // Only a failed start raises here; a crash is handled through the exit status below.
        if (process.error() == QProcess::FailedToStart)
            throw Error(QStringLiteral("Cannot start %1: %2").arg(command.program, process.errorString()));
    } catch (const std::exception &failure) {
        // A failure whose text contains "cancelled", in any case, is an answer and not an error:
        // the caller gets false, as for a helper that failed.
        if (QString::fromUtf8(failure.what()).toLower().contains(QStringLiteral("cancelled")))
            co_return false;
        throw;
    }
    consoleLine(oneLine(command));
    consoleLine(QString::fromLocal8Bit(process.readAllStandardOutput()));
    consoleLine(QString::fromLocal8Bit(process.readAllStandardError()));
    // After a crash the exit code means nothing, so it is neither logged nor compared.
    const bool ended = process.exitStatus() == QProcess::NormalExit;
    consoleLine(QStringLiteral("exitCode: ") + (ended ? QString::number(process.exitCode()) : QStringLiteral("crashed")));
    co_return ended && process.exitCode() == 0;
}

} // namespace mosswick
