/*
 * Routes each page command named in a shell call to one row of a static table. The row fixes who
 * may call the command, the thread it runs on, its keyed parameters, whether the caller must show
 * a local page, and its body. dispatch_command finds the row, then runs it at once for UI commands
 * or moves the call into a shared pointer for a blocking worker or the ordered store lane.
 * run_and_answer wraps run, which converts each parameter with take into an Invocation, checks the
 * local page and calls the body. Each outcome, including a thrown exception, ends as a single
 * resolve or reject when the call has a responder. command_names exposes the table's names and
 * caller rule.
 */
#include "bridge/dispatcher.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.h"
#include "bridge/connect_server.h"
#include "bridge/device_information.h"
#include "bridge/offline_commands.h"
#include "bridge/settings_commands.h"
#include "connectivity/watcher.h"
#include "main/app_state.h"
#include "main/navigation.h"
#include "main/windows.h"
#include "printing/printer_list.h"
#include "shell/local_pages.h"
#include "update/update_commands.h"

namespace orvane::bridge {
namespace {

// ---- The command table ----------------------------------------------------------------------

enum class Kind { text, value, printer_settings };

// One named key that a body needs from the page's JSON object. Its Kind decides how take converts
// the value, and so which variant member Invocation holds at that index.
struct Parameter {
    std::string_view key;
    Kind kind;
};

using Argument = std::variant<std::string, json::Json, PrinterSettingsInput>;

// What a body gets: the context arguments and the page arguments in table order.
struct Invocation {
    // Arguments sit in the same order as the command's parameter list, so index 0 is the first
    // parameter. Each accessor uses std::get, which throws std::bad_variant_access if a body asks
    // for a kind its row did not declare; run_and_answer turns that into a rejection.
    shell::App& app;
    const shell::WindowHandle& caller;
    // Mutable so that a body can take a large value out instead of copying it.
    mutable std::vector<Argument> arguments;

    ApplicationState& state() const { return app.state<ApplicationState>(); }
    const std::string& text(std::size_t i) const { return std::get<std::string>(arguments[i]); }
    const json::Json& value(std::size_t i) const { return std::get<json::Json>(arguments[i]); }
    // Moves the value out of its slot, so a second take of the same index gets a moved-from Json.
    // Each body in the table takes each value index once.
    json::Json take_value(std::size_t i) const { return std::move(std::get<json::Json>(arguments[i])); }
    const PrinterSettingsInput& printer_settings(std::size_t i) const {
        return std::get<PrinterSettingsInput>(arguments[i]);
    }
};

// Compact JSON text to resolve with, or the text to reject with.
using Answer = Result<std::string>;
using Body = Answer (*)(const Invocation&);

// ui: on the UI thread while the handler runs; task: on a blocking worker; store: on the one
// lane of the offline store, in the order the calls were handed over, so that a page's
// saveData and clear() that follows it happen in that order.
enum class Runs { ui, task, store };

// Who may call: the program's own pages only, or also a granted server's pages.
enum class Callers { local, server };

// Which text refuses a caller that does not show one of our pages.
enum class LocalPage { any, settings_window, application_page };

// One row of the table. body is a plain function pointer, so every row's lambda must capture
// nothing; the capture-free lambdas below convert to it implicitly.
struct Command {
    std::string_view name;
    Callers callers;
    Runs runs;
    std::vector<Parameter> parameters;
    LocalPage local_page;
    Body body;
};

// Turns a void result into the JSON text null, or passes its failure text on as the rejection.
Answer null_answer(const Result<void>& done) {
    if (!done) return done.failure();
    return std::string("null");
}

// Built once on first use as a function-local static and never changed afterwards. Because of
// that, the Command pointers that find_command hands to worker tasks stay valid for the program's
// life.
const std::vector<Command>& commands() {
    static const std::vector<Command> table = {
        {"print_page", Callers::server, Runs::ui, {}, LocalPage::any,
         [](const Invocation& in) {
             return null_answer(print_window(in.app, in.caller));
         }},
        {"test_print", Callers::local, Runs::ui, {}, LocalPage::any,
         [](const Invocation& in) { return null_answer(test_print(in.app)); }},
        {"read_settings", Callers::local, Runs::ui, {}, LocalPage::any,
         [](const Invocation& in) -> Answer { return read_settings(in.state()); }},
        {"save_settings", Callers::local, Runs::ui, {{"settings", Kind::printer_settings}},
         LocalPage::settings_window,
         [](const Invocation& in) {
             return null_answer(save_settings(in.state(), in.printer_settings(0)));
         }},
        {"open_settings", Callers::server, Runs::ui, {}, LocalPage::any,
         [](const Invocation& in) { return null_answer(open_settings(in.app)); }},
        {"open_external", Callers::server, Runs::ui, {{"address", Kind::text}}, LocalPage::any,
         [](const Invocation& in) -> Answer {
             const auto address = external_address(in.text(0));
             // An address that external_address refuses, or a caller handle that is empty, is
             // dropped without a word: the page still gets null.
             if (address && in.caller) open_from_user(in.app, *in.caller, *address);
             return std::string("null");
         }},
        {"list_printers", Callers::server, Runs::ui, {}, LocalPage::any,
         [](const Invocation&) -> Answer { return printing::list_printers_json(); }},
        {"connect_server", Callers::local, Runs::task, {{"address", Kind::text}}, LocalPage::settings_window,
         [](const Invocation& in) -> Answer {
             auto origin = connect_server(in.app, in.caller, in.text(0));
             if (!origin) return origin.failure();
             // The origin is answered as a JSON string literal, quoted and escaped by json::dump.
             return json::dump(json::Json(*origin));
         }},
        {"reload_main_window", Callers::server, Runs::ui, {}, LocalPage::any,
         [](const Invocation& in) { return null_answer(reload_main_window(in.app, in.state())); }},
        {"desktop_information", Callers::server, Runs::ui, {}, LocalPage::any,
         [](const Invocation&) -> Answer {
             return desktop_information_json(desktop_information_record());
         }},
        {"offline_open", Callers::server, Runs::ui, {}, LocalPage::any,
         [](const Invocation& in) -> Answer {
             connectivity::show_offline_page(in.app);
             return std::string("null");
         }},
        {"offline_check_connection", Callers::local, Runs::task, {}, LocalPage::any,
         [](const Invocation& in) -> Answer {
             // The probe's boolean becomes the bare JSON literal true or false.
             return std::string(connectivity::offline_check_connection(in.app) ? "true" : "false");
         }},
        // Polled every few seconds and reads the whole store: off the UI thread like the rest.
        {"offline_status", Callers::server, Runs::store, {}, LocalPage::any,
         [](const Invocation& in) { return offline_status(in.state()); }},
        {"offline_save_data", Callers::server, Runs::store, {{"data", Kind::value}, {"user", Kind::text}}, LocalPage::any,
         [](const Invocation& in) {
             return null_answer(offline_save_data(in.state(), in.take_value(0), in.text(1)));
         }},
        {"offline_pending", Callers::server, Runs::store, {}, LocalPage::any,
         [](const Invocation& in) { return offline_pending(in.state()); }},
        {"offline_mark_sent", Callers::server, Runs::store, {{"uid", Kind::text}, {"result", Kind::value}}, LocalPage::any,
         [](const Invocation& in) {
             return null_answer(offline_mark_sent(in.state(), in.text(0), in.take_value(1)));
         }},
        {"offline_mark_failed", Callers::server, Runs::store, {{"uid", Kind::text}, {"message", Kind::text}}, LocalPage::any,
         [](const Invocation& in) {
             return null_answer(offline_mark_failed(in.state(), in.text(0), in.text(1)));
         }},
        {"offline_clear", Callers::server, Runs::store, {}, LocalPage::any,
         [](const Invocation& in) { return null_answer(offline_clear(in.state())); }},
        {"offline_banner_ack", Callers::server, Runs::ui, {}, LocalPage::any,
         [](const Invocation& in) -> Answer {
             offline_banner_ack(in.state());
             return std::string("null");
         }},
        {"offline_read_data", Callers::local, Runs::store, {}, LocalPage::application_page,
         [](const Invocation& in) { return read_offline_snapshot(in.state()); }},
        {"offline_create_order", Callers::local, Runs::store, {{"order", Kind::value}}, LocalPage::application_page,
         [](const Invocation& in) { return offline_create_order(in.state(), in.take_value(0)); }},
        {"offline_retry", Callers::local, Runs::store, {{"uid", Kind::text}}, LocalPage::application_page,
         [](const Invocation& in) { return null_answer(offline_retry(in.state(), in.text(0))); }},
        {"offline_print", Callers::local, Runs::ui, {{"kind", Kind::text}, {"identifier", Kind::text}},
         LocalPage::application_page,
         [](const Invocation& in) { return null_answer(offline_print(in.app, in.text(0), in.text(1))); }},
        {"pending_update", Callers::server, Runs::ui, {}, LocalPage::any,
         [](const Invocation& in) -> Answer {
             return update::pending_update_json(in.state().pending);
         }},
        {"install_update", Callers::server, Runs::ui, {}, LocalPage::any,
         [](const Invocation& in) {
             return null_answer(update::install_update(in.app, update_sources(in.state())));
         }},
    };
    return table;
}

// Linear search by exact name. If two rows share a name, the first one wins. An unknown name gives
// null, so dispatch_command can return false.
const Command* find_command(std::string_view name) {
    for (const Command& command : commands()) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

// ---- Taking arguments -----------------------------------------------------------------------

std::string refusal(std::string_view key, std::string_view command, std::string_view reason) {
    // Example: key uid, command offline_retry and reason bad give the text "invalid args `uid` for
    // command `offline_retry`: bad".
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += command;
    text += "`: ";
    text += reason;
    return text;
}

// Finds parameter.key in the call's JSON and converts it according to Kind. arguments is the
// call's own optional, taken by reference so that a value-kind parameter can be moved out of it.
Result<Argument> take(const Command& command, const Parameter& parameter,
                      std::optional<json::Json>& arguments) {
    // An empty optional means the page sent raw bytes. The first parameter is refused with this
    // reason, and commands with no parameters never reach here.
    if (!arguments) {
        return fail(refusal(parameter.key, command.name, "the arguments are raw bytes, not JSON"));
    }
    json::Json* value = nullptr;
    // A body that is not an object, such as an array or null, finds no key and is refused as
    // missing, just like an object without the key.
    if (arguments->is_object()) {
        auto& object = arguments->get_ref<json::Json::object_t&>();
        if (auto found = object.find(std::string(parameter.key)); found != object.end()) {
            value = &found->second;
        }
    }
    if (value == nullptr) {
        std::string reason = "command ";
        reason += command.name;
        reason += " missing required key ";
        reason += parameter.key;
        // The reason repeats the command and key inside the refusal. Example: offline_retry
        // without uid gives "invalid args `uid` for command `offline_retry`: command offline_retry
        // missing required key uid".
        return fail(refusal(parameter.key, command.name, reason));
    }
    switch (parameter.kind) {
        case Kind::text: {
            auto text = json::as_text(*value);
            // The reason here is the error text of json::as_text.
            if (!text) return fail(refusal(parameter.key, command.name, text.error()));
            return Argument(std::move(text).value());
        }
        case Kind::value:
            // Each key is taken once, so the value can leave the call instead of being copied.
            return Argument(std::move(*value));
        case Kind::printer_settings: {
            auto input = read_printer_settings_input(*value);
            if (!input) return fail(refusal(parameter.key, command.name, input.error()));
            return Argument(std::move(input).value());
        }
    }
    // Reached only if a Kind value outside the three enumerators reaches the switch.
    return fail(refusal(parameter.key, command.name, "unknown argument kind"));
}

// ---- Running one call -----------------------------------------------------------------------

Answer run(shell::App& app, const Command& command, shell::Call& call) {
    // Arguments are converted in table order, and the first refusal stops the call before the
    // local-page check and the body.
    Invocation invocation{app, call.caller, {}};
    invocation.arguments.reserve(command.parameters.size());
    for (const Parameter& parameter : command.parameters) {
        auto argument = take(command, parameter, call.arguments);
        if (!argument) return argument.failure();
        invocation.arguments.push_back(std::move(argument).value());
    }
    // After the arguments: a call wrong in both ways gets the argument refusal.
    // The document that called, not whatever its window shows by now.
    if (command.local_page != LocalPage::any && !shell::is_local_page(call.document_url)) {
        // Both restricted kinds run the same is_local_page test; local_page only chooses which
        // refusal text the page gets.
        return fail(command.local_page == LocalPage::settings_window
                        ? "Chỉ đổi được trong cửa sổ Cài đặt ứng dụng."
                        : "Chỉ dùng trong trang của ứng dụng.");
    }
    // The body runs on whichever thread dispatch_command chose for this row.
    return command.body(invocation);
}

// Answers exactly once, and nothing thrown leaves: the shell calls us from engine callbacks.
void run_and_answer(shell::App& app, const Command& command, shell::Call& call) {
    // Result needs a starting value. Every path through the try or a catch overwrites this
    // placeholder.
    Answer answer = fail("");
    try {
        answer = run(app, command, call);
    } catch (const std::exception& error) {
        // The exception's own message becomes the rejection text, including
        // std::bad_variant_access from a mismatched accessor.
        answer = fail(error.what());
    } catch (...) {
        answer = fail("Lệnh " + std::string(command.name) + " gặp lỗi không rõ.");
    }
    // A call without a responder still runs its body; its answer is simply dropped.
    if (!call.responder) return;
    if (answer) {
        call.responder->resolve(*answer);
    } else {
        // The rejection value is the failure text wrapped as a JSON string.
        call.responder->reject(json::Json(answer.error()));
    }
}

}  // namespace

// Takes the call by value. UI commands are answered before this returns; the others return true at
// once and are answered later from their task.
bool dispatch_command(shell::App& app, shell::Call call) {
    const Command* command = find_command(call.command);
    if (command == nullptr) return false;
    if (command->runs == Runs::ui) {
        run_and_answer(app, *command, call);
        return true;
    }
    // std::function wants a copyable task; the call (and its responder) moves in whole.
    auto moved = std::make_shared<shell::Call>(std::move(call));
    // The lambda holds app by reference, so the App must outlive every spawned task. The command
    // pointer points into the static table.
    auto task = [&app, command, moved] { run_and_answer(app, *command, *moved); };
    // Store commands share one ordered lane, so a page's offline_save_data followed by
    // offline_clear run in that order. Task commands go to spawn_blocking, with no order set by
    // this code.
    if (command->runs == Runs::store) app.spawn_in_order(std::move(task));
    else app.spawn_blocking(std::move(task));
    return true;
}

CommandNames command_names() {
    CommandNames names;
    for (const Command& command : commands())
        names.push_back({command.name, command.callers == Callers::server});
    return names;
}

}  // namespace orvane::bridge
