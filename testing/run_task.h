#pragma once

// Running a coroutine to its end from a test (or a benchmark) and keeping what it gave or threw.
// QCoro::waitFor alone never returns when the task throws, so the task runs inside a wrapper that
// catches, on a nested event loop.

#include <QCoreApplication>
#include <QEventLoop>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace sorvan::testkit {

// What a task ended with: its value (none for a void task or after a failure) or its exception.
template <class T>
struct Outcome
{
    std::optional<T> value;
    std::exception_ptr error;
};

template <>
struct Outcome<void>
{
    std::exception_ptr error;
};

// Runs `task` to its end on a nested event loop (a QCoreApplication must exist) and gives what
// it ended with; never throws what the task throws.
template <class T>
Outcome<T> runTask(QCoro::Task<T> task)
{
    Outcome<T> out;
    bool done = false;
    QEventLoop loop;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
            } else {
                out.value.emplace(co_await std::move(task));
            }
        } catch (...) {
            out.error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done) {
        loop.exec();
    }
    return out;
}

// Runs `task` to its end and gives its value, or rethrows its exception.
template <class T>
T runBlocking(QCoro::Task<T> task)
{
    Outcome<T> out = runTask(std::move(task));
    if (out.error) {
        std::rethrow_exception(out.error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*out.value);
    }
}

}  // namespace sorvan::testkit
