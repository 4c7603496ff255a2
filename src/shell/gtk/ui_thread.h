#pragma once
// Getting work onto the GTK thread, and waiting for it when the caller needs the answer.

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <utility>

namespace orvane::shell::gtk {

// Called once by the thread that runs the event loop.
void mark_ui_thread();
bool on_ui_thread();

// The loop is running and can still take work; false once it has been asked to stop.
void set_loop_accepting(bool accepting);
bool loop_accepting();
// The loop has returned for good: nothing queued will run any more.
void set_loop_finished();
bool loop_finished();

// Queues `work` for the UI thread; it runs on a later turn of the loop, in order.
void post_to_ui(std::function<void()> work);

// Runs `work` on the UI thread and answers its value: directly when already there, otherwise
// queued and waited for. None when the loop no longer takes work.
template <class F>
auto call_on_ui(F work) -> std::optional<decltype(work())> {
    using T = decltype(work());
    if (on_ui_thread()) return std::optional<T>(work());
    if (!loop_accepting()) return std::nullopt;
    auto task = std::make_shared<std::packaged_task<T()>>(std::move(work));
    auto answer = task->get_future();
    post_to_ui([task] { (*task)(); });
    // Once the loop has returned the task can never run; its captures may then go.
    while (answer.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        if (loop_finished()) return std::nullopt;
    return std::optional<T>(answer.get());
}

}  // namespace orvane::shell::gtk
