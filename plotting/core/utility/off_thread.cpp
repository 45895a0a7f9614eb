#include "plotting/core/utility/off_thread.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

namespace sorvan::plot {

namespace {

QThreadPool* makePool()
{
    auto* pool = new QThreadPool;
    pool->setObjectName(QStringLiteral("plot workers"));
    pool->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    // Finished before the application object goes, so that no worker hands a result over to
    // a loop that is no longer there. The pool itself is never deleted: a worker may still be
    // starting while static objects go.
    qAddPostRoutine([] {
        plotWorkers().clear();
        plotWorkers().waitForDone();
    });
    return pool;
}

}  // namespace

QThreadPool& plotWorkers()
{
    static QThreadPool* pool = makePool();
    return *pool;
}

QString failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
    return QStringLiteral("There is not enough memory to show these data.");
}

namespace detail {

void startOnPlotWorkers(std::function<void()> job)
{
    plotWorkers().start(std::move(job));
}

}  // namespace detail

}  // namespace sorvan::plot
