#include "app/start.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <utility>

#include "bridge/bridge_script.h"
#include "bridge/dispatcher.h"
#include "main/app_config.h"
#include "main/embedded_pages.h"
#include "main/setup.h"
#include "net/http_client.h"
#include "os/threads.h"
#include "shell/shell.h"

namespace orvane {
namespace {

constexpr std::size_t kConfigurationStack = 8 * 1024 * 1024;

[[noreturn]] void fatal(const std::string& message) {
    std::cerr << message << std::endl;
    std::abort();
}

// Building the configuration gets a large stack of its own; the main thread keeps its default.
ApplicationConfiguration configuration_on_large_stack() {
    std::optional<ApplicationConfiguration> result;
    const Result<void> ran = os::run_on_own_stack(kConfigurationStack, "tao-cau-hinh", [&] {
        result.emplace(build_application_configuration(embedded_pages(), application_icon_png(),
                                                       bridge::command_names()));
    });
    if (!ran) fatal("unable to create thread with 8MiB stack: " + ran.error());
    return std::move(*result);
}

}  // namespace

void run_application(shell::CommandHandler handler, BackgroundThreads threads) {
    // Before any thread: the HTTP library's global set-up must not race another thread.
    net::init_http();
    ApplicationConfiguration config = configuration_on_large_stack();
    Result<int> code =
        shell::run(shell_config(std::move(config)), std::move(handler),
                   [threads = std::move(threads)](shell::App& app) {
                       return setup_application(
                           app, {bridge::bridge_script(), bridge::command_names()}, threads);
                   });
    if (!code) fatal("Không mở được ứng dụng Orvane: " + code.error());
    // Workers and background threads may still be running: tearing down static objects under
    // them could crash, so flush what is pending and end the process as it stands.
    std::fflush(nullptr);
    std::_Exit(*code);
}

}  // namespace orvane
