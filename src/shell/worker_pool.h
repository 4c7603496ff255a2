#pragma once
// A fixed number of threads taking blocking work in the order it was handed in.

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

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace orvane::shell
