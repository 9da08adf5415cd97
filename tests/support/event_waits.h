#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>

namespace mosswick::test {

// Runs what the code under test has queued so far: posted events (a queued call, a zero-time
// single shot, a deleteLater) and every timer due at once. A check that "nothing happens" after
// queued work calls this, then asserts.
inline void runQueued()
{
    QCoreApplication::sendPostedEvents();
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::sendPostedEvents();
}

// Runs the event loop past the end of a (shortened) timer of `duration` that the code under test
// started before, then runs what that timer's end queued. A check that "nothing happens" when such
// a timer ends calls this, then asserts. Qt's coarse timers may fire up to 5% late: the wait is a
// tenth longer.
inline void runPast(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(duration + duration / 10 + std::chrono::milliseconds(2));
    loop.exec();
    runQueued();
}

} // namespace mosswick::test
