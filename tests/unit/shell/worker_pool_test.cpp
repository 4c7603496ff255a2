#include "shell/worker_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane::shell {
namespace {

using namespace std::chrono_literals;

// Opened once; waiting on it gives up after a generous bound so a fault fails instead of hanging.
class Gate {
public:
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool wait() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 20s, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

TEST(WorkerPool, RunsEveryJobInOrderOnOneThread) {
    std::vector<int> order;
    std::promise<void> done;
    {
        WorkerPool pool(1);
        for (int i = 0; i < 100; ++i) {
            pool.spawn([&order, i] { order.push_back(i); });
        }
        pool.spawn([&done] { done.set_value(); });
        ASSERT_EQ(done.get_future().wait_for(20s), std::future_status::ready);
    }
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST(WorkerPool, ThreadsWorkAtTheSameTime) {
    // Four jobs that each wait until all four have started: only four real threads finish them.
    constexpr int kThreads = 4;
    std::mutex mutex;
    std::condition_variable all_in;
    int started = 0;
    std::vector<std::thread::id> ids(kThreads);
    std::vector<std::promise<bool>> finished(kThreads);
    {
        WorkerPool pool(kThreads);
        for (int i = 0; i < kThreads; ++i) {
            pool.spawn([&, i] {
                std::unique_lock lock(mutex);
                ids[i] = std::this_thread::get_id();
                ++started;
                all_in.notify_all();
                finished[i].set_value(all_in.wait_for(lock, 20s, [&] { return started == kThreads; }));
            });
        }
        for (auto& f : finished) EXPECT_TRUE(f.get_future().get());
    }
    for (int i = 0; i < kThreads; ++i) {
        for (int j = i + 1; j < kThreads; ++j) EXPECT_NE(ids[i], ids[j]);
        EXPECT_NE(ids[i], std::this_thread::get_id());
    }
}

TEST(WorkerPool, WorkMaySpawnMoreWork) {
    std::promise<int> result;
    WorkerPool pool(2);
    pool.spawn([&] { pool.spawn([&] { result.set_value(42); }); });
    auto future = result.get_future();
    ASSERT_EQ(future.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(future.get(), 42);
}

// Opens a gate when the job that holds it is destroyed.
class Witness {
public:
    explicit Witness(Gate& gate) : gate_(gate) {}
    Witness(const Witness&) = delete;
    Witness& operator=(const Witness&) = delete;
    ~Witness() { gate_.open(); }

private:
    Gate& gate_;
};

TEST(WorkerPool, DestructorFinishesRunningWorkAndDropsQueuedWork) {
    Gate first_started, release_first;
    bool first_finished = false;
    bool queued_ran = false;
    auto pool = std::make_unique<WorkerPool>(1);
    pool->spawn([&] {
        first_started.open();
        // Held until the destructor has dropped the queued job.
        first_finished = release_first.wait();
    });
    ASSERT_TRUE(first_started.wait());
    auto witness = std::make_shared<Witness>(release_first);
    pool->spawn([witness, &queued_ran] { queued_ran = true; });
    witness.reset();

    pool.reset();  // returns only once the running job has finished and the thread is joined
    EXPECT_TRUE(first_finished);
    EXPECT_FALSE(queued_ran);
}

}  // namespace
}  // namespace orvane::shell
