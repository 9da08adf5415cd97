#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

namespace mosswick {

// Runs a program directly (never through a shell) with the inherited environment and awaits it.
class ProgramOutput
{
public:
    ProgramOutput() = delete;

    // Completes with its standard output; the exit code is not examined. Raises when the
    // program cannot be started or does not end.
    static QCoro::Task<QByteArray> run(QString program, QStringList arguments);
};

} // namespace mosswick
