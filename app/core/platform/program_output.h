#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>

namespace mosswick {

// Runs a program directly (never through a shell) with the inherited environment and awaits it.
class ProgramOutput
{
public:
    ProgramOutput() = delete;

    // The limits of every run; tests shorten them.
    struct Durations
    {
        std::chrono::milliseconds start = std::chrono::seconds(10);
        std::chrono::milliseconds finish = std::chrono::seconds(60);
    };
    static Durations durations();
    static void setDurations(const Durations &durations);

    // Completes with its standard output; the exit code is not examined. Raises when the
    // program cannot be started or does not end.
    static QCoro::Task<QByteArray> run(QString program, QStringList arguments);
};

} // namespace mosswick
