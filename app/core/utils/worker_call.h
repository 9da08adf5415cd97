#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace mosswick {

// Runs heavy file work on a worker thread and awaits it, so the UI thread keeps turning. Whatever
// the work raises comes back to the awaiting coroutine unchanged (QtConcurrent alone would wrap
// it in QUnhandledException).
template<typename Work>
auto runOnWorker(Work work, QThreadPool *pool = QThreadPool::globalInstance())
    -> QCoro::Task<std::invoke_result_t<Work &>>
{
    using Result = std::invoke_result_t<Work &>;
    if constexpr (std::is_void_v<Result>) {
        auto future = QtConcurrent::run(pool, [work = std::move(work)]() mutable -> std::exception_ptr {
            try {
                work();
                return {};
            } catch (...) {
                return std::current_exception();
            }
        });
        const std::exception_ptr failure = co_await future;
        if (failure)
            std::rethrow_exception(failure);
    } else {
        struct Outcome
        {
            std::optional<Result> value;
            std::exception_ptr failure;
        };
        auto future = QtConcurrent::run(pool, [work = std::move(work)]() mutable -> Outcome {
            try {
                return Outcome{work(), {}};
            } catch (...) {
                return Outcome{std::nullopt, std::current_exception()};
            }
        });
        Outcome outcome = co_await future;
        if (outcome.failure)
            std::rethrow_exception(outcome.failure);
        co_return std::move(*outcome.value);
    }
}

} // namespace mosswick
