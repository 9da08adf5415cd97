/*
 * Runs the program's own executable with administrator rights as a child process and turns its
 * exit code, error output and log into results for the caller. The install and uninstall calls
 * build helper arguments and go through one capturing coroutine, which wraps them in the
 * platform's elevation command and waits without blocking the thread. A batch install splits its
 * items into runs and, after a failed run, judges each item by what is on disk. The executable
 * override is the state kept between calls; everything else belongs to a single run.
 */
#include "uac_service.h"

#include "archive_in_place.h"
#include "config/app_config.h"
#include "core/errors.h"
#include "core/install/helper_command_line.h"
#include "core/log/log_service.h"
#include "core/platform/elevation.h"
#include "core/utils/console.h"
#include "core/utils/signal_waker.h"
#include "core/utils/worker_call.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace mosswick {

namespace {

// A function-local static, made on first use, so the order in which other globals are set up does
// not matter. The reference lets the setter write through it.
QString &executableOverride()
{
    static QString path;
    return path;
}

bool processIsElevated()
{
#ifdef _WIN32
    // Answering false sends elevationCommand down the path that asks for consent, even when this
    // process has rights.
    return false; // the consent prompt is always asked for
#else
    return geteuid() == 0;
#endif
}

// Where a helper with rights has logged so far: its entries of one run are copied into this
// process's log afterwards, so the user's log tells the whole story without the helper ever
// writing into a folder the user owns.
struct HelperLogMark
{
    // Empty means there is nothing to copy, and copyHelperLog then returns at once.
    QString file;
    // The byte offset where the coming run's entries begin; 0 when the file does not exist yet, so
    // all of it is copied.
    qint64 size = 0;
};

constexpr qint64 mostCopiedFromHelperLog = 1024 * 1024;

// Must run before the helper starts, or the helper's first entries would fall before the mark and
// be lost.
HelperLogMark markHelperLog()
{
    const LogService &log = LogService::instance();
    const QString folder = AppConfig::elevatedHelperLogFolder();
    if (!log.isInitialized() || folder.isEmpty())
        return {};
    const QString file = QDir(folder).filePath(LogService::currentFileName());
    const QFileInfo info(file);
    // A helper that logs into this very file (this process already runs with rights) needs no copy.
    if (info.exists() && info.canonicalFilePath() == QFileInfo(log.logFile()).canonicalFilePath())
        return {};
    return {file, info.exists() ? info.size() : 0};
}

void copyHelperLog(const HelperLogMark &mark)
{
    if (mark.file.isEmpty())
        return;
    QFile file(mark.file);
    // A file now shorter than the mark was replaced or cut, so the old offset no longer points at
    // this run's entries.
    if (!file.open(QIODevice::ReadOnly) || file.size() < mark.size || !file.seek(mark.size))
        return;
    QByteArray entries = file.read(mostCopiedFromHelperLog);
    // Only whole lines are kept, since the size limit or a write in progress can split the last
    // one: from "a\nb\nc" the last newline is at 3, and the first 4 bytes, "a\nb\n", remain.
    const qsizetype end = entries.lastIndexOf('\n');
    if (end < 0)
        return;
    entries.truncate(end + 1);
    LogService::instance().appendCopiedEntries(entries);
}

// For reading on the console only: arguments are not quoted, so the text cannot be split back
// reliably.
QString oneLine(const UacService::Command &command)
{
    QString line = command.program;
    for (const QString &argument : command.arguments)
        line += QLatin1Char(' ') + QString(argument).replace(QLatin1Char('\n'), QLatin1String("; "));
    return line;
}

} // namespace

QStringList UacService::installArguments(const QString &zipPath, const QString &outputFolder, const QString &sha256)
{
    return helperCommandLine::installArguments(zipPath, outputFolder, sha256);
}

QStringList UacService::uninstallArguments(const QStringList &paths)
{
    return helperCommandLine::uninstallArguments(paths);
}

QString UacService::argumentListText(const QStringList &arguments)
{
    return elevationArgumentListText(arguments);
}

UacService::Command UacService::elevationCommand(const QString &executable, const QStringList &arguments,
                                                 PathStyle platform, bool alreadyElevated,
                                                 const QString &systemRoot)
{
    return mosswick::elevationCommand(executable, arguments, platform, alreadyElevated, systemRoot);
}

QString UacService::executablePath()
{
    if (!executableOverride().isEmpty())
        return executableOverride();
    return QCoreApplication::applicationFilePath();
}

// An empty path brings back the running program's own executable.
void UacService::setExecutablePath(const QString &path)
{
    executableOverride() = path;
}

QCoro::Task<bool> UacService::installWithElevation(QString zipPath, QString outputFolder, QString sha256)
{
    consoleLine(QStringLiteral("zipPath: ") + zipPath);
    consoleLine(QStringLiteral("outputPath: ") + outputFolder);
    co_return co_await runWithElevation(executablePath(), installArguments(zipPath, outputFolder, sha256));
}

QCoro::Task<bool> UacService::uninstallWithElevation(QStringList paths)
{
    // All paths are checked before anything starts, so one refused path means none is removed.
    for (const QString &path : paths) {
        if (path.contains(QLatin1Char(',')))
            throw Error(QStringLiteral("Cannot remove %1 with rights: a path with a comma cannot be handed over")
                            .arg(path));
    }
    co_return co_await runWithElevation(executablePath(), uninstallArguments(paths));
}

QString UacService::installFailedText()
{
    return QStringLiteral("Installation cancelled or failed. Please try again with administrator privileges.");
}

// With the archive "/tmp/a.zip", the line "Error installing /tmp/a.zip: disk full" gives "disk
// full". The first matching line wins, and one with no text after the colon is passed over.
QString UacService::helperFailureOf(const QString &standardError, const QString &zipPath)
{
    const QString start = QStringLiteral("Error installing ") + zipPath + QStringLiteral(": ");
    for (QStringView line : QStringView(standardError).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.startsWith(start) && line.size() > start.size())
            return line.mid(start.size()).toString();
    }
    return QString();
}

QCoro::Task<QList<ElevatedInstallResult>> UacService::installAllWithElevation(QList<HelperInstall> items)
{
    QList<ElevatedInstallResult> results;
    results.reserve(items.size());
    // mid() shortens the last part: 20 items with a limit of 8 would run as 8, 8 and 4.
    for (qsizetype first = 0; first < items.size(); first += helperCommandLine::mostInstallsPerRun) {
        const QList<HelperInstall> part = items.mid(first, helperCommandLine::mostInstallsPerRun);
        for (const HelperInstall &item : part) {
            consoleLine(QStringLiteral("zipPath: ") + item.zipPath);
            consoleLine(QStringLiteral("outputPath: ") + item.outputFolder);
        }
        const Run run = co_await runWithElevationCapturing(executablePath(), helperCommandLine::installArguments(part));
        if (run.succeeded) {
            for (qsizetype i = 0; i < part.size(); ++i)
                results.append(ElevatedInstallResult{true, {}});
            continue;
        }
        // The lambda holds its own copy of the part because it runs on another thread. Its answers
        // keep the part's order, so index i means the same item in both lists.
        auto lookOnDisk = [part] {
            QList<bool> inPlace;
            for (const HelperInstall &item : part)
                inPlace.append(isArchiveInPlace(item.zipPath, item.outputFolder));
            return inPlace;
        };
        const QList<bool> inPlace = co_await runOnWorker(std::move(lookOnDisk));
        for (qsizetype i = 0; i < part.size(); ++i) {
            if (inPlace.at(i)) {
                results.append(ElevatedInstallResult{true, {}});
                continue;
            }
            const QString reason = helperFailureOf(run.standardError, part.at(i).zipPath);
            results.append(ElevatedInstallResult{false, reason.isEmpty() ? installFailedText() : reason});
        }
    }
    co_return results;
}

QCoro::Task<bool> UacService::runWithElevation(QString executable, QStringList arguments)
{
    const Run run = co_await runWithElevationCapturing(std::move(executable), std::move(arguments));
    co_return run.succeeded;
}

// The parameters are taken by value because the coroutine outlives the caller's expression while
// it is suspended.
QCoro::Task<UacService::Run> UacService::runWithElevationCapturing(QString executable, QStringList arguments)
{
    consoleLine(QStringLiteral("argsString: ") + argumentListText(arguments));
    const Command command = elevationCommand(executable, arguments, nativePathStyle(), processIsElevated(), systemRootFolder());
    QProcess process;
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // A child that reads its input gets end of file at once instead of waiting on a pipe nobody
    // writes to.
    process.setStandardInputFile(QProcess::nullDevice());
    // Awaiting only "finished" would never end for a program that could not be started.
    const HelperLogMark helperLog = markHelperLog();
    // Runs on every way out, exceptions included, so a failed run's entries are copied too.
    const auto copyHelperEntries = qScopeGuard([helperLog] { copyHelperLog(helperLog); });
    SignalWaker waker;
    // Both signals are watched before start(), which may report a failure before it returns.
    waker.watch(&process, &QProcess::finished);
    waker.watch(&process, &QProcess::errorOccurred);
    try {
        process.start();
        // The state is checked again after each wake, since errorOccurred can also come while the
        // process is still running.
        while (process.state() != QProcess::NotRunning)
            co_await waker.next();
        if (process.error() == QProcess::FailedToStart)
            throw Error(QStringLiteral("Cannot start %1: %2").arg(command.program, process.errorString()));
    } catch (const std::exception &failure) {
        // A failure whose text speaks of cancelling counts as an unsuccessful run with no error
        // output, so a batch still looks on disk and falls back to installFailedText.
        if (QString::fromUtf8(failure.what()).toLower().contains(QStringLiteral("cancelled")))
            co_return Run{};
        throw;
    }
    consoleLine(oneLine(command));
    consoleLine(QString::fromLocal8Bit(process.readAllStandardOutput()));
    Run run;
    run.standardError = QString::fromLocal8Bit(process.readAllStandardError());
    consoleLine(run.standardError);
    // The exit code means something only after a normal exit, so a crash is never read as success.
    const bool ended = process.exitStatus() == QProcess::NormalExit;
    consoleLine(QStringLiteral("exitCode: ") + (ended ? QString::number(process.exitCode()) : QStringLiteral("crashed")));
    run.succeeded = ended && process.exitCode() == 0;
    co_return run;
}

} // namespace mosswick
