#pragma once
// A shell without a screen, for unit tests of code that talks to shell::App and shell::Window.
// It keeps what the program asked of it (windows built, navigations, titles, scripts, prints,
// permission sets, addresses for the desktop) and lets a test play the page's side (a link
// followed, a popup requested, a title set). Posted work waits until the test runs it; blocking
// work runs at once unless the test holds it. A FakeResponder records how a page's promise was
// settled.

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/url.h"
#include "shell/shell.h"

namespace orvane::testing {

class FakeApp;

class FakeWindow : public shell::Window, public std::enable_shared_from_this<FakeWindow> {
public:
    FakeWindow(FakeApp& app, shell::WindowOptions built_with)
        : options(std::move(built_with)), title(options.title), app_(app) {
        // A window answering a new-window request shows nothing until the engine loads the page.
        if (!options.related_to) current_url = resolve(options.url);
    }

    // Paths of the embedded pages are served at the local origin, as the real shell does.
    static std::string resolve(const std::string& address) {
        if (address.find(':') != std::string::npos) return address;
        return std::string(shell::kLocalOrigin) + "/" + address;
    }

    // ---- shell::Window
    std::string label() const override { return options.label; }
    std::optional<std::string> url() const override {
        std::lock_guard lock(mutex_);
        return closed ? std::nullopt : current_url;
    }
    Result<void> navigate(const std::string& address) override {
        {
            std::lock_guard lock(mutex_);
            if (closed) return fail("window closed");
            navigations.push_back(address);
            if (fail_navigation) return fail(*fail_navigation);
        }
        load(address, true);
        return {};
    }
    Result<void> focus() override {
        std::lock_guard lock(mutex_);
        if (closed || fail_focus) return fail("focus failed");
        ++focus_count;
        return {};
    }
    Result<void> set_title(const std::string& text) override {
        std::lock_guard lock(mutex_);
        if (closed || fail_title) return fail("title failed");
        title = text;
        return {};
    }
    Result<void> close() override;
    bool take_user_activation() override {
        std::lock_guard lock(mutex_);
        if (user_activations == 0) return false;
        --user_activations;
        return true;
    }
    void eval(const std::string& script) override {
        std::lock_guard lock(mutex_);
        if (!closed) scripts.push_back(script);
    }
    Result<void> print(const shell::PrintRequest& request,
                       std::function<void(Result<void>)> done) override {
        std::lock_guard lock(mutex_);
        if (closed) return fail("window closed");
        prints.push_back(request);
        print_done.push_back(std::move(done));
        return {};
    }

    // ---- the page's side
    // The page goes to `address` (a link, a redirect), or the program takes it there: the
    // navigation handler decides, and only an allowed navigation changes the committed address.
    bool load(const std::string& address, bool by_program = false) {
        const std::string resolved = resolve(address);
        if (options.on_navigation &&
            !options.on_navigation(*this, shell::Navigation{resolved, by_program}))
            return false;
        std::lock_guard lock(mutex_);
        current_url = resolved;
        return true;
    }
    // The page asks for a new window; null means no handle on one. `requester` is the origin
    // of the asking document (this window's page's when left out, "" when nothing tells);
    // `gesture`: asked while handling the user's click.
    shell::WindowHandle request_new_window(const std::string& address,
                                           std::optional<std::string> requester = std::nullopt,
                                           bool gesture = true) {
        if (!options.on_new_window) return nullptr;
        if (!requester) {
            const auto shown = url::parse(url().value_or(""));
            requester = shown ? shown->origin() : "";
        }
        return options.on_new_window(
            shell::NewWindowRequest{address, shared_from_this(), *requester, gesture});
    }
    void page_title_changed(const std::string& text) {
        if (options.on_title) options.on_title(*this, text);
    }

    // ---- what the program did; read by tests
    const shell::WindowOptions options;
    std::optional<std::string> current_url;
    std::string title;
    std::vector<std::string> navigations;
    std::vector<std::string> scripts;
    std::vector<shell::PrintRequest> prints;
    std::vector<std::function<void(Result<void>)>> print_done;
    int focus_count = 0;
    bool closed = false;
    // Clicks or key presses of the user not yet used up by a hand-off to the desktop.
    int user_activations = 0;

    // ---- failures a test can ask for
    std::optional<std::string> fail_navigation;
    bool fail_focus = false;
    bool fail_title = false;

private:
    FakeApp& app_;
    mutable std::mutex mutex_;
};

class FakeApp : public shell::App {
public:
    // ---- shell::App
    Result<shell::WindowHandle> build_window(shell::WindowOptions options) override {
        std::unique_lock lock(mutex_);
        build_requests.push_back(options);
        if (fail_builds) return fail(*fail_builds);
        if (find_open(options.label)) return fail("a window labelled " + options.label + " exists");
        lock.unlock();
        auto window = std::make_shared<FakeWindow>(*this, std::move(options));
        lock.lock();
        windows.push_back(window);
        return shell::WindowHandle(window);
    }
    shell::WindowHandle window(std::string_view label) override { return fake_window(label); }
    void post(std::function<void()> work) override {
        std::lock_guard lock(mutex_);
        posted.push_back(std::move(work));
    }
    void spawn_blocking(std::function<void()> work) override {
        {
            std::lock_guard lock(mutex_);
            if (hold_blocking) {
                blocking.push_back(std::move(work));
                return;
            }
        }
        work();
    }
    // Held work runs in the order handed in, so one queue serves both.
    void spawn_in_order(std::function<void()> work) override { spawn_blocking(std::move(work)); }
    void exit(int code) override {
        std::lock_guard lock(mutex_);
        exit_code = code;
    }
    Result<void> add_capability(const shell::CapabilitySet& set) override {
        std::lock_guard lock(mutex_);
        capability_attempts.push_back(set);
        if (refuse_capabilities) return fail(*refuse_capabilities);
        capabilities.push_back(set);
        return {};
    }
    // Recorded instead of handed to the desktop.
    void open_uri(std::string_view uri) override {
        std::lock_guard lock(mutex_);
        opened.emplace_back(uri);
    }

    // ---- for tests
    std::shared_ptr<FakeWindow> fake_window(std::string_view label) {
        std::lock_guard lock(mutex_);
        return find_open(label);
    }
    // Runs posted work in order, including work posted while it runs.
    void run_posted() { run_in_order(posted); }
    // Runs held blocking work in order, including work handed in while it runs.
    void run_blocking() { run_in_order(blocking); }
    void forget(const FakeWindow* window) {
        std::lock_guard lock(mutex_);
        std::erase_if(windows, [window](const auto& open) { return open.get() == window; });
    }

    std::vector<shell::WindowOptions> build_requests;      // every request, failed ones too
    std::vector<std::shared_ptr<FakeWindow>> windows;      // open windows, in build order
    std::vector<shell::CapabilitySet> capability_attempts;  // every set offered
    std::vector<shell::CapabilitySet> capabilities;         // the sets accepted
    std::vector<std::string> opened;                        // addresses handed to the desktop
    std::vector<std::function<void()>> posted;
    std::vector<std::function<void()>> blocking;  // held while hold_blocking is set
    std::optional<int> exit_code;

    bool hold_blocking = false;  // blocking work waits for run_blocking() instead of running at once

    std::optional<std::string> fail_builds;          // every build fails with this text
    std::optional<std::string> refuse_capabilities;  // every set is refused with this text

private:
    // Unlocked while each piece runs, since work may add more.
    void run_in_order(std::vector<std::function<void()>>& queue) {
        for (;;) {
            std::function<void()> work;
            {
                std::lock_guard lock(mutex_);
                if (queue.empty()) return;
                work = std::move(queue.front());
                queue.erase(queue.begin());
            }
            work();
        }
    }
    std::shared_ptr<FakeWindow> find_open(std::string_view label) const {
        for (const auto& window : windows) {
            if (window->label() == label) return window;
        }
        return nullptr;
    }
    std::mutex mutex_;
};

// How a page's promise was settled. `answers` above 1 means the call was answered twice.
struct PageAnswer {
    std::mutex mutex;
    std::optional<std::string> resolved;  // the JSON text the promise resolved with
    std::optional<shell::Json> rejected;  // the value it rejected with
    int answers = 0;
    bool dropped = false;  // the responder went away (the real shell then rejects)

    bool settled() {
        std::lock_guard lock(mutex);
        return answers > 0;
    }
};

class FakeResponder : public shell::Responder {
public:
    explicit FakeResponder(std::shared_ptr<PageAnswer> answer) : answer_(std::move(answer)) {}
    ~FakeResponder() override {
        std::lock_guard lock(answer_->mutex);
        answer_->dropped = true;
    }
    void resolve(const std::string& json_text) override {
        std::lock_guard lock(answer_->mutex);
        if (answer_->answers++ == 0) answer_->resolved = json_text;
    }
    void reject(const shell::Json& value) override {
        std::lock_guard lock(answer_->mutex);
        if (answer_->answers++ == 0) answer_->rejected = value;
    }

private:
    std::shared_ptr<PageAnswer> answer_;
};

// A call from `caller` as the shell delivers it; `arguments` none is a raw byte body.
inline shell::Call make_call(std::string command, std::optional<shell::Json> arguments,
                             shell::WindowHandle caller, std::shared_ptr<PageAnswer>& answer) {
    answer = std::make_shared<PageAnswer>();
    // The calling document is the one its window shows.
    std::string document = caller ? caller->url().value_or("") : "";
    return shell::Call{std::move(command), std::move(arguments), std::move(caller),
                       std::move(document), std::make_unique<FakeResponder>(answer)};
}

inline Result<void> FakeWindow::close() {
    {
        std::lock_guard lock(mutex_);
        if (closed) return fail("window closed");
        closed = true;
    }
    app_.forget(this);
    return {};
}

}  // namespace orvane::testing
