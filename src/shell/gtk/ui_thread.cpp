/*
 * Keeps process-wide flags for which thread runs the loop and whether it still takes work, and
 * queues closures onto the default main context as one-shot idle sources that call_on_ui polls
 * against.
 */
#include "shell/gtk/ui_thread.h"

#include <atomic>
#include <thread>

#include <glib.h>

namespace orvane::shell::gtk {
namespace {

// Default-constructed, it matches no thread, so on_ui_thread is false until mark_ui_thread runs.
std::atomic<std::thread::id> ui_thread_id{};
std::atomic<bool> accepting{false};
std::atomic<bool> finished{false};

gboolean run_posted(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void drop_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void mark_ui_thread() { ui_thread_id = std::this_thread::get_id(); }

bool on_ui_thread() { return ui_thread_id.load() == std::this_thread::get_id(); }

void set_loop_accepting(bool value) { accepting = value; }

bool loop_accepting() { return accepting; }

void set_loop_finished() { finished = true; }

bool loop_finished() { return finished; }

void post_to_ui(std::function<void()> work) {
    // g_autoptr drops only this reference; once attached, the context holds the source until
    // run_posted removes it.
    g_autoptr(GSource) source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    // drop_posted frees the heap copy when the source is destroyed, whether or not it ran.
    g_source_set_callback(source, run_posted, new std::function<void()>(std::move(work)), drop_posted);
    g_source_attach(source, g_main_context_default());
}

}  // namespace orvane::shell::gtk
