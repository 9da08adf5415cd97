#pragma once

#include <QObject>

#include <coroutine>
#include <utility>

namespace mosswick {

// Lets one coroutine wait for "something happened" on objects it watches (a reply's new bytes or
// its end, a process's end or failure) and then look at their state itself. The wake-up is queued,
// so the coroutine never resumes inside the watched object's own signal and may delete that
// object; several signals before the wake-up make one wake-up, and destroying the waker drops a
// pending one.
class SignalWaker : public QObject
{
public:
    template<typename Sender, typename Signal>
    void watch(Sender *sender, Signal signal)
    {
        connect(sender, signal, this, [this] { wake(); }, Qt::QueuedConnection);
    }

    auto next()
    {
        struct Awaiter
        {
            SignalWaker *waker;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> waiting) noexcept { waker->m_waiting = waiting; }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }

private:
    void wake()
    {
        if (auto waiting = std::exchange(m_waiting, nullptr))
            waiting.resume();
    }

    std::coroutine_handle<> m_waiting;
};

} // namespace mosswick
