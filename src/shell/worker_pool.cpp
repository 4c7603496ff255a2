/*
 * Runs handed-in callables on a fixed set of threads, oldest first. All shared state (the queue,
 * the count of running work and the stopping flag) sits under one mutex. `wake_` tells workers
 * there is work or a stop, and `idle_` tells `finish` that a piece has ended. The destructor stops
 * new work, drops what is queued and joins every thread.
 */
#include "shell/worker_pool.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace orvane::shell {

WorkerPool::WorkerPool(std::size_t threads) {
    if (threads == 0) {
        std::fputs("a worker pool needs at least one thread\n", stderr);
        std::abort();
    }
    threads_.reserve(threads);
    // Each thread starts right away on `this`, so all other members must be constructed before
    // `threads_`, which is declared last.
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(queue_);
    }
    wake_.notify_all();
    // Destroyed outside the lock: a capture's destructor may well call spawn().
    dropped.clear();
    for (auto& thread : threads_) thread.join();
}

void WorkerPool::spawn(std::function<void()> work) {
    if (!work) return;
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            queue_.push_back(std::move(work));
            // A moved-from std::function has an unspecified state, so it is cleared to mark the
            // work as taken for the test below.
            work = nullptr;
        }
    }
    if (work) return;  // refused: destroyed here, outside the lock
    wake_.notify_one();
}

bool WorkerPool::finish(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The predicate is checked under the lock, so a spawn made by running work shows in the queue
    // before `running_` drops.
    return idle_.wait_for(lock, limit, [this] { return queue_.empty() && running_ == 0; });
}

void WorkerPool::run() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            work = std::move(queue_.front());
            queue_.pop_front();
            // The pop and this count happen under one lock, so `finish` never sees an empty queue
            // and zero running while work is in flight.
            ++running_;
        }
        work();
        // Its captures go before the pool counts as idle: a captured responder answers then.
        work = nullptr;
        {
            std::lock_guard lock(mutex_);
            --running_;
        }
        idle_.notify_all();
    }
}

}  // namespace orvane::shell
