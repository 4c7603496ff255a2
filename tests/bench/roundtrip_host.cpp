// The program's command handler and window builder on the real shell, with one extra local page
// that times calls: the round trip of a page's call through the engine, the shell and the
// dispatcher. The page gives its figures as its title; they are printed and the host exits.
//   roundtrip_host <page.html>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "brotli_page.h"
#include "bridge/bridge_script.h"
#include "bridge/dispatcher.h"
#include "main/app_config.h"
#include "main/app_state.h"
#include "main/settings_file.h"
#include "main/windows.h"
#include "shell/shell.h"

namespace {

orvane::Result<void> setup(orvane::shell::App& app) {
    auto state = std::make_shared<orvane::ApplicationState>();
    const char* home = std::getenv("HOME");
    state->settings_file = std::filesystem::path(home != nullptr ? home : "/tmp") / "cai-dat.json";
    state->current_settings = orvane::read_settings_file(state->settings_file);
    state->page_script = orvane::bridge::bridge_script();
    app.manage(state);

    auto options = orvane::build_app_window(app, "chinh", "do-toc-do.html");
    options.title = "Đo tốc độ";
    options.on_title = [&app](orvane::shell::Window&, const std::string& title) {
        if (title.empty() || title.front() != '{') return;
        std::printf("%s\n", title.c_str());
        std::fflush(stdout);
        app.exit(0);
    };
    auto built = app.build_window(std::move(options));
    if (!built) return orvane::fail(built.error());
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: roundtrip_host <page.html>\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    orvane::shell::ShellConfig config =
        orvane::shell_config(orvane::build_application_configuration({}, {}, orvane::bridge::command_names()));
    config.pages.pages.push_back({"/do-toc-do.html", compress_page(page)});
    auto code = orvane::shell::run(std::move(config), orvane::bridge::dispatch_command, setup);
    if (!code) {
        std::fprintf(stderr, "%s\n", code.error().c_str());
        return 1;
    }
    return *code;
}
