/*
 * Runs one external program per call as a coroutine and hands back what it wrote to standard
 * output. A run goes through lookup, start and end in that order, and a step that fails raises an
 * Error that names the program. The time limits are one process-wide value.
 */
#include "program_output.h"

#include "core/errors.h"

#include <QCoro/QCoroProcess>
#include <QProcess>
#include <QStandardPaths>

#include <chrono>
#include <memory>

namespace mosswick {

namespace {
ProgramOutput::Durations g_programDurations;
} // namespace

ProgramOutput::Durations ProgramOutput::durations()
{
    return g_programDurations;
}

void ProgramOutput::setDurations(const Durations &durations)
{
    g_programDurations = durations;
}

QCoro::Task<QByteArray> ProgramOutput::run(QString program, QStringList arguments)
{
    // A missing program is reported at once; an awaited start would only time out.
    const QString resolved = QStandardPaths::findExecutable(program);
    if (resolved.isEmpty())
        throw Error(program + QStringLiteral(": program not found"));
    auto process = std::make_unique<QProcess>();
    process->setProgram(resolved);
    process->setArguments(arguments);
    // Keeps error output apart, so it cannot mix into the bytes returned.
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    auto coProcess = qCoro(*process);
    // Copied before the first await, so a setDurations() call while this run is suspended does not
    // change its limits.
    const Durations limits = g_programDurations;
    if (!co_await coProcess.start(QIODevice::ReadWrite, limits.start))
        throw Error(program + QStringLiteral(": ") + process->errorString());
    // This limit counts from the start, not from the call: with the defaults a run can take up to
    // 10 + 60 = 70 seconds before it raises.
    if (!co_await coProcess.waitForFinished(limits.finish)) {
        process->kill();
        throw Error(program + QStringLiteral(" did not finish"));
    }
    co_return process->readAllStandardOutput();
}

} // namespace mosswick
