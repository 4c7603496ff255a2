#pragma once
// The web-view shell as the program sees it: windows holding one web view each, the script-side
// invoke with its permission check, the managed state, the UI thread, a pool for blocking work
// and the desktop's handlers for what the program does not show itself.
// Nothing here names a toolkit; shell/gtk/ implements it with WebKitGTK, tests use a fake.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/paper_size.h"
#include "base/result.h"

namespace orvane::shell {

using Json = nlohmann::json;

// ---- Local origin -------------------------------------------------------------------------

// The embedded pages are served at orvane://localhost/<path>. Nothing else counts as local:
// an http(s) host named "localhost" is a server like any other.
inline constexpr std::string_view kLocalScheme = "orvane";
inline constexpr std::string_view kLocalHost = "localhost";
inline constexpr std::string_view kLocalOrigin = "orvane://localhost";

struct EmbeddedPage {
    std::string path;                        // "/index.html"
    std::vector<std::uint8_t> brotli_bytes;  // the file, Brotli-compressed at build time
};

struct EmbeddedPages {
    std::vector<EmbeddedPage> pages;
};

// ---- Permissions --------------------------------------------------------------------------

// One allowed entry of a resolved permission set.
struct PermissionEntry {
    std::string command;
    bool local = true;                      // true: matches only callers on the local origin
    std::vector<std::string> remote_urls;   // URL patterns, used when local is false
    std::vector<std::string> windows;       // globs on window labels
    std::vector<std::string> webviews;      // globs on web-view labels
};

// A set added at run time, naming permissions of the manifest ("allow-print-page").
struct CapabilitySet {
    std::string identifier;
    std::vector<std::string> remote_urls;   // e.g. "https://spa.example/*"
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
    bool local = true;
    std::vector<std::string> permissions;
};

struct PermissionData {
    std::vector<std::string> commands;      // the program's commands; each has allow-/deny- permissions
    std::vector<PermissionEntry> static_allowed;
};

// ---- Windows and web views ----------------------------------------------------------------

class Window;
using WindowHandle = std::shared_ptr<Window>;

struct Size {
    int width = 0;
    int height = 0;
};

// What a page asked for when it wanted a new window. `opener` is the requesting window; a window
// built with `related_to` set to it while the request is being answered shows the requested page
// (its own `url` is then not loaded; for "about:blank" it starts on a blank page the page may
// fill), and window.open answers the page with a handle on it. Every call from the new window is
// still its own. The page's size and position wishes are not known to the shell.
struct NewWindowRequest {
    std::string url;
    WindowHandle opener;
    // The serialised origin of the document whose window.open asked ("null" for an opaque one:
    // a sandboxed frame, a data: page); empty when nothing tells, as for a link or a form with a
    // target of its own.
    std::string requester_origin;
    // Asked while the asking document handled the user's own click or key press.
    bool user_gesture = false;
};

// A navigation of a window's top-level page, as put to the window's navigation handler.
struct Navigation {
    std::string url;
    // Asked for by the program (the window's first address, Window::navigate), not by a page.
    bool by_program = false;
    // Started while the document that asked for it handled the user's own click or key press.
    bool user_gesture = false;
};

struct WindowOptions {
    std::string label;
    std::string url;            // a path of the embedded pages ("index.html#cai-dat") or an absolute URL
    std::string title;
    Size inner_size{800, 600};
    std::optional<Size> min_inner_size;
    bool maximized = false;
    bool resizable = true;
    std::string user_agent;
    std::string init_script;    // runs in the top-level document only, before the page's scripts
    WindowHandle related_to;    // set only when answering a NewWindowRequest
    // A window opened for a page: its page's window.close() closes it, as a browser's would.
    bool page_may_close = false;

    // Navigations of the top-level page; false cancels it and the page stays. An address with
    // an answer (http, https, data, the local pages) is asked once the answer arrives,
    // after redirects, so it has been requested by then; an about: page is asked once it is
    // shown, and a refusal takes the window back to the page it showed before; any other
    // address is asked before it loads, from frames too. Frames otherwise load what they like.
    std::function<bool(Window& window, const Navigation& navigation)> on_navigation;
    // A page asked for a new window: answer with a window built for it, or nothing to deny.
    std::function<WindowHandle(const NewWindowRequest&)> on_new_window;
    // The engine's own print() of the page or one of its frames (the bridge script replaces only
    // the top page's): true when the program prints the window itself; false leaves it to the
    // shell, which shows the print dialog only right after the user's click.
    std::function<bool(const WindowHandle& window)> on_print;
    // The page's document title changed.
    std::function<void(Window&, const std::string& title)> on_title;
    // The page or one of its frames started a download (the engine does not say which): answer
    // the path of a file made for it, which it then fills, or nothing to cancel it.
    std::function<std::optional<std::string>(const std::string& url,
                                              const std::string& suggested_name)> on_download;
};

struct PrintRequest {
    std::optional<std::string> printer;  // none: the system's default printer
    bool silent = true;                  // false: the web view's own print dialog
    // A silent print is laid out on this paper with no margins; none: the engine's default page.
    std::optional<PaperSize> paper;
};

// Every method may be called from any thread; the shell carries it out on the UI thread and
// waits for it. After the window has closed, operations fail or do nothing.
class Window {
public:
    virtual ~Window() = default;
    virtual std::string label() const = 0;  // names its one web view too
    // The committed address of the top-level page; none before the first commit or once closed.
    virtual std::optional<std::string> url() const = 0;
    virtual Result<void> navigate(const std::string& url) = 0;
    virtual Result<void> focus() = 0;
    virtual Result<void> set_title(const std::string& title) = 0;
    virtual Result<void> close() = 0;
    // True, once, when the user clicked or touched the window, or pressed Enter or space outside
    // a text field, within the last few seconds; taking it uses it up. What lets a page hand
    // something to the desktop.
    virtual bool take_user_activation() = 0;
    // Runs script in the top-level page; failures are ignored.
    virtual void eval(const std::string& script) = 0;
    // Starts printing the top-level page; `done` runs on the UI thread with the outcome.
    virtual Result<void> print(const PrintRequest& request,
                               std::function<void(Result<void>)> done) = 0;
};

// ---- Calls from pages ---------------------------------------------------------------------

// Answers a page's promise exactly once, from any thread. Dropped unanswered, it rejects. The
// text resolved with is one JSON value, which reaches the page as it is.
class Responder {
public:
    virtual ~Responder() = default;
    virtual void resolve(const std::string& json_text) = 0;
    virtual void reject(const Json& value) = 0;
};

struct Call {
    std::string command;
    std::optional<Json> arguments;      // none: the page sent a raw byte body
    WindowHandle caller;                // the calling window (one web view each)
    // The address of the calling document when it called; the window may show another by now.
    std::string document_url;
    std::unique_ptr<Responder> responder;
};

class App;

// Answers true when `command` is one of the program's; false lets the shell refuse the call.
using CommandHandler = std::function<bool(App& app, Call call)>;
// Runs once, on the UI thread, when the event loop is ready and before any window exists.
using SetupHook = std::function<Result<void>(App& app)>;

// ---- The running application --------------------------------------------------------------

class App {
public:
    virtual ~App() = default;

    virtual Result<WindowHandle> build_window(WindowOptions options) = 0;
    virtual WindowHandle window(std::string_view label) = 0;  // null when absent

    // Work for the UI thread, from any thread; it runs later, in order.
    virtual void post(std::function<void()> work) = 0;
    // Work for the pool of blocking workers.
    virtual void spawn_blocking(std::function<void()> work) = 0;
    // Blocking work that runs one piece at a time, in the order handed in.
    virtual void spawn_in_order(std::function<void()> work) = 0;
    // Ends the event loop with `code`, from any thread. Work already handed to spawn_in_order
    // still runs to its end (a few seconds at most) before the program ends.
    virtual void exit(int code) = 0;

    virtual Result<void> add_capability(const CapabilitySet& set) = 0;

    // Hands `uri` to the desktop's default handler for its scheme (browser, mail program,
    // dialer). Fire and forget: whether a handler exists or starts is not reported.
    virtual void open_uri(std::string_view uri) = 0;

    void manage(std::shared_ptr<void> state) { state_ = std::move(state); }
    template <class T>
    T& state() const { return *static_cast<T*>(state_.get()); }

private:
    std::shared_ptr<void> state_;
};

struct ShellConfig {
    std::string bundle_identifier;  // names the web views' profile folder under the local data folder
    EmbeddedPages pages;
    PermissionData permissions;
    std::vector<std::uint8_t> default_window_icon_png;  // empty: windows keep no default icon
};

// Builds the application and runs its event loop on this thread. Answers the loop's exit code,
// or the shell's description of why it could not be built.
Result<int> run(ShellConfig config, CommandHandler handler, SetupHook setup);

}  // namespace orvane::shell
