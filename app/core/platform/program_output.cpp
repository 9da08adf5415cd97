#include "program_output.h"

#include "core/errors.h"

#include <QCoro/QCoroProcess>
#include <QProcess>
#include <QStandardPaths>

#include <chrono>
#include <memory>

namespace mosswick {

QCoro::Task<QByteArray> ProgramOutput::run(QString program, QStringList arguments)
{
    // A missing program is reported at once; an awaited start would only time out.
    const QString resolved = QStandardPaths::findExecutable(program);
    if (resolved.isEmpty())
        throw Error(program + QStringLiteral(": program not found"));
    auto process = std::make_unique<QProcess>();
    process->setProgram(resolved);
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    auto coProcess = qCoro(*process);
    if (!co_await coProcess.start(QIODevice::ReadWrite, std::chrono::seconds(10)))
        throw Error(program + QStringLiteral(": ") + process->errorString());
    using namespace std::chrono_literals;
    if (!co_await coProcess.waitForFinished(60s)) {
        process->kill();
        throw Error(program + QStringLiteral(" did not finish"));
    }
    co_return process->readAllStandardOutput();
}

} // namespace mosswick
