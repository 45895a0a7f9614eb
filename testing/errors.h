#pragma once

// Reading the exception a piece of code or a task failed with, for checks of its type and text.

#include "testing/run_task.h"

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

namespace sorvan::testkit {

// The what() of the std::exception that `fn` throws; "" when it throws nothing. Anything else
// it throws passes through.
inline std::string messageOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// The exception of type E that the task failed with. Throws std::runtime_error when it did not
// fail and rethrows a failure of another type, so the test reports either.
template <class E, class T>
E errorOf(const Outcome<T>& outcome)
{
    if (!outcome.error) {
        throw std::runtime_error("the operation did not fail");
    }
    try {
        std::rethrow_exception(outcome.error);
    } catch (const E& e) {
        return e;
    }
}

template <class E, class T>
E errorOf(QCoro::Task<T> task)
{
    return errorOf<E>(runTask(std::move(task)));
}

}  // namespace sorvan::testkit
