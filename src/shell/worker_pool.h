#pragma once
// A fixed number of threads taking blocking work in the order it was handed in.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane::shell {

class WorkerPool {
public:
    explicit WorkerPool(std::size_t threads);  // at least one
    // Starts nothing new: work still queued is dropped unrun (its captures are destroyed, so a
    // captured Responder rejects), work already running finishes, then every thread is joined.
    ~WorkerPool();

    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Work handed in once the destructor has begun is dropped the same way.
    void spawn(std::function<void()> work);

    // Waits until every piece of work handed in so far, and any it hands in, has run, or until
    // `limit` has passed; answers whether it all ran.
    bool finish(std::chrono::milliseconds limit);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> queue_;
    std::size_t running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace orvane::shell
