#pragma once

// Holding every thread of a thread pool, so that a test can tell work that waits for the pool
// from work done at once on the calling thread, and order what the pool does.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>

#include <memory>

namespace sorvan::testkit {

// Keeps all threads of the pool busy from construction until release() (or destruction).
// holdsAll() tells whether every thread was taken within the wait (60 s: the pool may be
// finishing other work on a loaded machine).
class PoolHold
{
public:
    explicit PoolHold(QThreadPool& pool)
        : _pool(pool), _threads(pool.maxThreadCount()), _gate(std::make_shared<QSemaphore>())
    {
        auto started = std::make_shared<QSemaphore>();
        for (int i = 0; i < _threads; ++i) {
            pool.start([started, gate = _gate] {
                started->release();
                gate->acquire();
            });
        }
        _holdsAll = started->tryAcquire(_threads, 60000);
    }
    ~PoolHold() { release(); }
    PoolHold(const PoolHold&) = delete;
    PoolHold& operator=(const PoolHold&) = delete;

    bool holdsAll() const noexcept { return _holdsAll; }

    void release()
    {
        if (!_released) {
            _released = true;
            _gate->release(_threads);
        }
    }

    // Releases the pool and waits until all its work is done (60 s at most).
    bool releaseAndWait()
    {
        release();
        return _pool.waitForDone(60000);
    }

private:
    QThreadPool& _pool;
    int _threads;
    std::shared_ptr<QSemaphore> _gate;
    bool _holdsAll = false;
    bool _released = false;
};

// Runs the event loop until everything posted to it before this call has been handled (a
// queued marker posted now has come through), and what that posted in turn, `rounds` deep;
// false after 60 s.
inline bool drainPostedEvents(int rounds = 3)
{
    QElapsedTimer clock;
    clock.start();
    for (int round = 0; round < rounds; ++round) {
        bool reached = false;
        QTimer::singleShot(0, QCoreApplication::instance(), [&reached] { reached = true; });
        while (!reached) {
            if (clock.elapsed() > 60000) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    }
    return true;
}

}  // namespace sorvan::testkit
