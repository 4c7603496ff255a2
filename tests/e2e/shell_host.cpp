// A small program on the real shell for the end-to-end tests: a handful of commands, a static
// permission set for local pages, an optional grant for one remote origin, one window.
// Environment (test host only):
//   ORVANE_TEST_URL     the window's address (a local page path or an absolute URL)
//   ORVANE_TEST_PAGES   folder whose files are served at orvane://localhost/
//   ORVANE_TEST_REMOTE  an origin granted the commands from the setup hook
//   ORVANE_TEST_FAIL_SETUP  when set, the setup hook fails with this text
//   ORVANE_TEST_ICON    a PNG file used as the default window icon
//   ORVANE_TEST_NAVIGATIONS  a file that gets "yes <url>" or "no <url>" for every question
//                       put to the navigation handler
//   ORVANE_TEST_BRIDGE  when set, every window gets the program's bridge script
//   ORVANE_TEST_ANSWERS JSON object: bridge command -> {"ok": true, "value": …} or
//                       {"ok": false, "error": …}; unlisted bridge commands answer null
//   ORVANE_TEST_CALLS_FILE  a file that gets one JSON line {command, arguments} per bridge call
//   ORVANE_TEST_PRINTER when set, print_page prints the calling page silently on this queue,
//                       on the paper ORVANE_TEST_PAPER gives as "<width> <height>" in mm

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unordered_map>

#include <gtk/gtk.h>

#include "host_start.h"
#include "bridge/bridge_script.h"
#include "base/product.h"
#include "shell/shell.h"

namespace shell = orvane::shell;

namespace {

using test_host::env;

void note_navigation(const std::string& url, bool allowed) {
    if (const char* path = env("ORVANE_TEST_NAVIGATIONS"))
        std::ofstream(path, std::ios::app) << (allowed ? "yes " : "no ") << url << '\n';
}

const std::vector<std::string> kCommands = {"echo", "fail", "slow", "drop", "where", "close",
                                            "print", "open", "retitle", "eval", "navigate", "bad-text",
                                            "exit", "calls", "pending_update",
                                            "offline_banner_ack", "print_page", "install_update",
                                            "offline_open", "offline_read_data", "offline_status",
                                            "offline_check_connection", "offline_create_order",
                                            "offline_print", "offline_retry", "reload_main_window",
                                            "live_widgets"};

// The bridge's commands are recorded in order of arrival; "calls" answers the record.
const std::vector<std::string> kBridgeCommands = {
    "pending_update", "offline_banner_ack", "print_page", "install_update", "offline_open",
    "offline_read_data", "offline_status", "offline_check_connection", "offline_create_order",
    "offline_print", "offline_retry", "reload_main_window"};
shell::Json bridge_calls = shell::Json::array();

std::atomic<int> popup_counter{0};

shell::WindowOptions window_options(std::string label, std::string url, shell::App& app);

shell::WindowHandle open_popup(shell::App& app, const shell::NewWindowRequest& request) {
    // Only the fixture's own popup pages get a window; everything else is denied.
    if (request.url.find("popup") == std::string::npos) return nullptr;
    auto options = window_options("in-" + std::to_string(++popup_counter), "about:blank", app);
    options.related_to = request.opener;
    options.page_may_close = true;
    options.inner_size = {480, 760};
    // Popups follow their page's title; other windows keep the one they were built with.
    options.on_title = [](shell::Window& window, const std::string& title) {
        (void)window.set_title(title);
    };
    auto built = app.build_window(std::move(options));
    return built ? *built : nullptr;
}

shell::WindowOptions window_options(std::string label, std::string url, shell::App& app) {
    shell::WindowOptions options;
    options.label = std::move(label);
    options.url = std::move(url);
    options.title = "Orvane thử nghiệm";
    options.user_agent = std::string(orvane::kUserAgent);
    if (env("ORVANE_TEST_BRIDGE") != nullptr) options.init_script = orvane::bridge::bridge_script();
    options.on_navigation = [](shell::Window&, const shell::Navigation& navigation) {
        const std::string& target = navigation.url;
        const bool allowed = target.find("chan-lai") == std::string::npos;
        note_navigation(target, allowed);
        return allowed;
    };
    options.on_new_window = [&app](const shell::NewWindowRequest& request) {
        return open_popup(app, request);
    };
    return options;
}

shell::Json object_of(const shell::Call& call) {
    return call.arguments && call.arguments->is_object() ? *call.arguments : shell::Json::object();
}

// A silent print of the calling page, laid out as the program lays out one on a receipt queue.
void print_silently(shell::Call& call, const char* printer) {
    shell::PrintRequest request;
    request.printer = printer;
    double width = 0;
    double height = 0;
    if (const char* paper = env("ORVANE_TEST_PAPER");
        paper != nullptr && std::sscanf(paper, "%lf %lf", &width, &height) == 2)
        request.paper = orvane::PaperSize{"orvane-thu", width, height};
    auto started = call.caller->print(request, [](orvane::Result<void> outcome) {
        if (!outcome) std::fprintf(stderr, "print_page: %s\n", outcome.error().c_str());
    });
    if (started) call.responder->resolve("null");
    else call.responder->reject(shell::Json(started.error()));
}

// Every widget seen in a window so far (the containers' internal ones too) by its type name,
// until it is finalized. UI thread only.
std::unordered_map<GObject*, std::string> watched_widgets;

void forget_widget(gpointer, GObject* gone) { watched_widgets.erase(gone); }

void watch_widget(GtkWidget* widget, gpointer) {
    if (watched_widgets.emplace(G_OBJECT(widget), G_OBJECT_TYPE_NAME(widget)).second)
        g_object_weak_ref(G_OBJECT(widget), forget_widget, nullptr);
    if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), watch_widget, nullptr);
}

// Watches what the windows hold now, then counts the watched widgets still alive by type.
shell::Json live_widgets() {
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next)
        watch_widget(GTK_WIDGET(item->data), nullptr);
    g_list_free(windows);
    shell::Json counts = shell::Json::object();
    for (const auto& [widget, type] : watched_widgets) counts[type] = counts.value(type, 0) + 1;
    return counts;
}

void answer_bridge_call(shell::Call& call) {
    bridge_calls.push_back(call.command);
    if (const char* path = env("ORVANE_TEST_CALLS_FILE")) {
        shell::Json line = {{"command", call.command},
                            {"arguments", call.arguments ? *call.arguments : shell::Json()}};
        std::ofstream(path, std::ios::app) << line.dump() << '\n';
    }
    const char* printer = env("ORVANE_TEST_PRINTER");
    if (printer != nullptr && call.command == "print_page") {
        print_silently(call, printer);
        return;
    }
    static const shell::Json answers = [] {
        const char* text = env("ORVANE_TEST_ANSWERS");
        return text != nullptr ? shell::Json::parse(text) : shell::Json::object();
    }();
    const auto answer = answers.find(call.command);
    if (answer == answers.end()) {
        call.responder->resolve("null");
    } else if (answer->value("ok", false)) {
        call.responder->resolve(answer->value("value", shell::Json()).dump());
    } else {
        call.responder->reject(answer->value("error", shell::Json()));
    }
}

bool handle(shell::App& app, shell::Call call) {
    const std::string& command = call.command;
    if (std::find(kBridgeCommands.begin(), kBridgeCommands.end(), command) !=
        kBridgeCommands.end()) {
        answer_bridge_call(call);
    } else if (command == "calls") {
        call.responder->resolve(bridge_calls.dump());
    } else if (command == "echo") {
        call.responder->resolve(call.arguments ? call.arguments->dump() : "null");
    } else if (command == "fail") {
        call.responder->reject(shell::Json("Không làm được việc thử."));
    } else if (command == "slow") {
        // Answered from a worker thread: the shell must carry the answer to the UI thread.
        auto responder = std::shared_ptr<shell::Responder>(std::move(call.responder));
        auto arguments = object_of(call);
        app.spawn_blocking([responder, arguments] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            responder->resolve(arguments.dump());
        });
    } else if (command == "exit") {
        const int code = object_of(call).value("code", 0);
        call.responder->resolve("null");
        std::thread([&app, code] { app.exit(code); }).detach();
    } else if (command == "bad-text") {
        call.responder->reject(shell::Json(std::string("h\xC3", 2)));
    } else if (command == "drop") {
        call.responder.reset();
    } else if (command == "where") {
        shell::Json answer = {{"window", call.caller->label()},
                              {"url", call.caller->url().value_or("")}};
        call.responder->resolve(answer.dump());
    } else if (command == "live_widgets") {
        auto responder = std::shared_ptr<shell::Responder>(std::move(call.responder));
        app.post([responder] { responder->resolve(live_widgets().dump()); });
    } else if (command == "close") {
        call.responder->resolve("null");
        app.post([caller = call.caller] { (void)caller->close(); });
    } else if (command == "open" || command == "retitle" || command == "eval" ||
               command == "navigate") {
        // Window work from a worker thread: the shell carries it to the UI thread and waits.
        auto responder = std::shared_ptr<shell::Responder>(std::move(call.responder));
        auto arguments = object_of(call);
        app.spawn_blocking([&app, command, arguments, responder, caller = call.caller] {
            const auto text = [&](const char* key) { return arguments.value(key, std::string()); };
            orvane::Result<void> done;
            if (command == "open") {
                auto options = window_options(text("label"), text("url"), app);
                options.inner_size = {arguments.value("width", 800), arguments.value("height", 600)};
                options.resizable = arguments.value("resizable", true);
                if (arguments.contains("min_width"))
                    options.min_inner_size = shell::Size{arguments.value("min_width", 0),
                                                         arguments.value("min_height", 0)};
                auto built = app.build_window(std::move(options));
                if (!built) done = orvane::fail(built.error());
            } else if (command == "navigate") {
                done = caller->navigate(text("url"));
            } else if (command == "retitle") {
                done = caller->set_title(text("title"));
            } else {
                caller->eval(text("script"));
            }
            if (done) responder->resolve("null");
            else responder->reject(shell::Json(done.error()));
        });
    } else if (command == "print") {
        auto arguments = object_of(call);
        shell::PrintRequest request;
        if (arguments.contains("printer") && arguments["printer"].is_string())
            request.printer = arguments["printer"].get<std::string>();
        request.silent = !arguments.value("dialog", false);
        auto responder = std::shared_ptr<shell::Responder>(std::move(call.responder));
        auto started = call.caller->print(request, [responder](orvane::Result<void> outcome) {
            if (outcome) responder->resolve("\"da-in\"");
            else responder->reject(shell::Json(outcome.error()));
        });
        if (!started) responder->reject(shell::Json(started.error()));
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main() {
    shell::ShellConfig config;
    config.bundle_identifier = std::string(orvane::kBundleIdentifier);
    test_host::add_pages(config.pages, env("ORVANE_TEST_PAGES"));
    if (const char* icon = env("ORVANE_TEST_ICON")) {
        std::ifstream in(icon, std::ios::binary);
        config.default_window_icon_png.assign(std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>());
    }
    config.permissions.commands = kCommands;
    for (const auto& command : kCommands)
        config.permissions.static_allowed.push_back({command, true, {}, {"*"}, {}});

    const std::string url = env("ORVANE_TEST_URL") != nullptr ? env("ORVANE_TEST_URL") : "index.html";
    auto setup = [url](shell::App& app) -> orvane::Result<void> {
        if (const char* text = env("ORVANE_TEST_FAIL_SETUP")) return orvane::fail(text);
        if (const char* origin = env("ORVANE_TEST_REMOTE")) {
            shell::CapabilitySet set;
            set.identifier = "may-chu-thu";
            set.local = false;
            set.remote_urls = {std::string(origin) + "/*"};
            set.windows = {"*"};
            for (auto command : kCommands) {
                std::replace(command.begin(), command.end(), '_', '-');
                set.permissions.push_back("allow-" + command);
            }
            if (auto added = app.add_capability(set); !added) return added;
        }
        auto built = app.build_window(window_options("chinh", url, app));
        if (!built) return orvane::fail(built.error());
        return {};
    };

    auto code = shell::run(std::move(config), handle, setup);
    if (!code) {
        std::fprintf(stderr, "Không mở được ứng dụng thử: %s\n", code.error().c_str());
        std::abort();
    }
    return *code;
}
