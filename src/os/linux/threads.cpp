/*
 * Runs a function on a fresh thread with a stack of the asked size and joins it, so the caller
 * waits as if it had made the call itself.
 */
#include "os/threads.h"

#include <pthread.h>

#include <cstring>

namespace orvane::os {
namespace {

struct Start {
    const std::string* name;
    const std::function<void()>* body;
};

void* start(void* data) {
    const auto& begin = *static_cast<Start*>(data);
    // Linux keeps 15 bytes of a thread's name.
    pthread_setname_np(pthread_self(), begin.name->substr(0, 15).c_str());
    (*begin.body)();
    return nullptr;
}

}  // namespace

Result<void> run_on_own_stack(std::size_t stack_bytes, const std::string& name,
                              const std::function<void()>& body) {
    // begin and what it points to live in the caller's frame; the join below keeps them alive
    // while start reads them.
    Start begin{&name, &body};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int error = pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_t thread{};
    if (error == 0) error = pthread_create(&thread, &attributes, start, &begin);
    pthread_attr_destroy(&attributes);
    if (error != 0) return fail(std::strerror(error));
    pthread_join(thread, nullptr);
    return {};
}

}  // namespace orvane::os
