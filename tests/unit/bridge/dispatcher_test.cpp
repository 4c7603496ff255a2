/*
 * Checks how bridge::dispatch_command handles page calls: it matches the command name exactly,
 * reads the arguments, applies the local-page rule, and runs the body. Each case goes through the
 * fixture's call helper and then reads the PageAnswer. settled and dropped show whether a name was
 * handled, rejected_text gives refusals and resolved_text gives results. The tests fix the order
 * of checks: arguments are read first, then the calling document must be a local page, then the
 * body runs, and any error text from the body becomes the rejection. Side effects on the fake app,
 * the held settings and the settings file prove that no body ran after a refusal. Blocking
 * commands stay unanswered until app.run_blocking runs their tasks.
 */
#include "bridge/dispatcher.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "bridge_fixture.h"
#include "base/json.h"
#include "main/server_address.h"

namespace orvane::testing {
namespace {

using shell::Json;
using DispatcherTest = BridgeFixture;

// A non-local page. Well-formed calls from it to local-only commands get the local-page refusal
// text.
constexpr const char* kServerPage = "https://spa.example/backoffice";

TEST_F(DispatcherTest, NamesMatchExactlyOrNotAtAll) {
    auto page = open_window("chinh", "index.html#cai-dat");
    // Names that differ only by case, a surrounding space, one letter too many or too few, a
    // hyphen for the underscore, camelCase or a trailing newline must not match, and neither may
    // the empty name.
    for (const char* name : {"Print_page", "print_Page", " print_page", "print_page ", "print_pagee",
                             "print_pag", "PRINT_PAGE", "print-page", "", "readSettings",
                             "read_settings\n", "desktop_informatio"}) {
        // Starts true, so the expectation below proves that the dispatcher itself reported the
        // call as not handled.
        bool handled = true;
        auto answer = call(name, Json::object(), page, &handled);
        EXPECT_FALSE(handled) << '"' << name << '"';
        // Not answered: the shell gives the not-found text itself.
        EXPECT_FALSE(answer->settled()) << name;
        // The responder is discarded without an answer, which leaves the not-found reply to the
        // shell.
        EXPECT_TRUE(answer->dropped) << name;
    }
    // Nothing was printed and no window was built, so no body ran for any near-miss name.
    EXPECT_TRUE(page->prints.empty());
    EXPECT_EQ(app.windows.size(), 1u);
}

// One bad-argument case: the command, what the page sent, and the exact rejection text expected
// back.
struct Refusal {
    const char* command;
    std::optional<Json> arguments;  // none: a raw byte body
    const char* text;
};

TEST_F(DispatcherTest, ArgumentsThatCannotBeTakenAreRefusedWithTheirText) {
    auto page = open_window("cai-dat", "index.html#cai-dat");
    // Every text has the form "invalid args `key` for command `name`: " followed by the reader's
    // message. An empty object, an array, a bare string and a key with the wrong case all count as
    // a missing key. A present key of the wrong type names the JSON type it got. A raw body has
    // its own message. For save_settings, the nested struct reader's own text follows the prefix.
    const Refusal cases[] = {
        {"open_external", Json::object(),
         "invalid args `address` for command `open_external`: command open_external missing "
         "required key address"},
        {"open_external", Json::array({"https://spa.example"}),
         "invalid args `address` for command `open_external`: command open_external missing "
         "required key address"},
        {"open_external", Json("https://spa.example"),
         "invalid args `address` for command `open_external`: command open_external missing "
         "required key address"},
        {"open_external", Json{{"Address", "https://spa.example"}},
         "invalid args `address` for command `open_external`: command open_external missing "
         "required key address"},
        {"open_external", Json{{"address", nullptr}},
         "invalid args `address` for command `open_external`: invalid type: null, expected a string"},
        {"open_external", Json{{"address", 5}},
         "invalid args `address` for command `open_external`: invalid type: integer `5`, expected a "
         "string"},
        {"open_external", Json{{"address", Json::array()}},
         "invalid args `address` for command `open_external`: invalid type: array, expected a string"},
        {"open_external", std::nullopt,
         "invalid args `address` for command `open_external`: the arguments are raw bytes, not JSON"},
        {"save_settings", Json::object(),
         "invalid args `settings` for command `save_settings`: command save_settings missing "
         "required key settings"},
        {"save_settings", Json{{"settings", {{"receipt_printer", "Quầy"}}}},
         "invalid args `settings` for command `save_settings`: missing field `print_directly`"},
        {"save_settings", Json{{"settings", Json::array({"Quầy"})}},
         "invalid args `settings` for command `save_settings`: invalid length 1, expected struct "
         "PrinterSettingsInput with 2 elements"},
        {"save_settings", Json{{"settings", nullptr}},
         "invalid args `settings` for command `save_settings`: invalid type: null, expected struct "
         "PrinterSettingsInput"},
        {"save_settings", std::nullopt,
         "invalid args `settings` for command `save_settings`: the arguments are raw bytes, not JSON"},
        {"connect_server", Json{{"address", true}},
         "invalid args `address` for command `connect_server`: invalid type: boolean `true`, expected "
         "a string"},
    };
    // A snapshot taken before any call, so that the end of the test can show that no refused call
    // touched the file.
    const auto before = settings_file_text();
    for (const Refusal& refusal : cases) {
        // Starts false, so true proves that the dispatcher claimed the call even though it refused
        // it.
        bool handled = false;
        auto answer = call(refusal.command, refusal.arguments, page, &handled);
        EXPECT_TRUE(handled) << refusal.text;
        EXPECT_EQ(rejected_text(answer), refusal.text);
        // A refused call is still answered, and exactly once.
        EXPECT_EQ(answer->answers, 1) << refusal.text;
    }
    // No body ran.
    EXPECT_TRUE(app.opened.empty());
    // The held settings, the file and the window list are all unchanged; a connect_server body
    // that ran could have changed them.
    EXPECT_EQ(held(), default_settings());
    EXPECT_EQ(settings_file_text(), before);
    EXPECT_TRUE(app.fake_window("chinh") == nullptr);
}

// A malformed call from the server page gets the argument text, and a well-formed one gets the
// local-page refusal. Arguments are therefore read before the page is checked.
TEST_F(DispatcherTest, ArgumentsAreCheckedBeforeTheLocalPage) {
    auto server_page = open_window("chinh", kServerPage);

    auto missing = call("save_settings", Json::object(), server_page);
    EXPECT_EQ(rejected_text(missing),
              "invalid args `settings` for command `save_settings`: command save_settings missing "
              "required key settings");

    auto refused = call("save_settings",
                        Json{{"settings", {{"receipt_printer", "Quầy"}, {"print_directly", false}}}},
                        server_page);
    EXPECT_EQ(rejected_text(refused), "Chỉ đổi được trong cửa sổ Cài đặt ứng dụng.");
    EXPECT_EQ(held(), default_settings());
    // The settings file was never created, so the refused save wrote nothing.
    EXPECT_FALSE(settings_file_text().has_value());

    auto wrong_type = call("connect_server", Json{{"address", 1}}, server_page);
    EXPECT_EQ(rejected_text(wrong_type),
              "invalid args `address` for command `connect_server`: invalid type: integer `1`, "
              "expected a string");
    // A loopback address: were the rule missing, nothing would leave the machine.
    auto not_local = call("connect_server", Json{{"address", "http://127.0.0.1:9"}}, server_page);
    EXPECT_EQ(rejected_text(not_local), "Chỉ đổi được trong cửa sổ Cài đặt ứng dụng.");
    // The only build request is the window this test opened, so connect_server built no window.
    EXPECT_TRUE(app.build_requests.size() == 1);  // only the window this test built
    EXPECT_FALSE(settings_file_text().has_value());
    EXPECT_FALSE(held().server_address.has_value());
    // The refused connect_server made no capability attempts and sent the page nowhere.
    EXPECT_TRUE(app.capability_attempts.empty());
    EXPECT_TRUE(server_page->navigations.empty());
}

TEST_F(DispatcherTest, LocalPageRuleLooksAtTheCallingDocument) {
    // A call the settings page made before its window went to the server's page is still its
    // own; one the server's page made is refused even once the window shows a local page again.
    store(ApplicationSettings{"https://spa.example", std::nullopt, false});
    auto window = open_window("cai-dat", "index.html#cai-dat");
    // From here on, the window shows the server page, yet the first call below names the local
    // document.
    ASSERT_TRUE(window->load(kServerPage));
    const Json settings{{"settings", {{"receipt_printer", nullptr}, {"print_directly", true}}}};
    // Builds the Call directly so that the document it carries can differ from what the window
    // currently shows.
    auto from_document = [&](const std::string& document) {
        auto answer = std::make_shared<PageAnswer>();
        EXPECT_TRUE(bridge::dispatch_command(
            app, shell::Call{"save_settings", settings, window, document,
                             std::make_unique<FakeResponder>(answer)}));
        return answer;
    };
    // Accepted because the calling document is local, even though the window now shows the server
    // page.
    EXPECT_EQ(resolved_text(from_document("orvane://localhost/index.html#cai-dat")), "null");
    EXPECT_TRUE(held().print_directly);
    // Resets print_directly to false so that a save that wrongly went through would show up below.
    store(ApplicationSettings{"https://spa.example", std::nullopt, false});
    ASSERT_TRUE(window->load("orvane://localhost/index.html#cai-dat", true));
    // Refused because the calling document was the server page, even though the window is local
    // again.
    EXPECT_EQ(rejected_text(from_document(kServerPage)), "Chỉ đổi được trong cửa sổ Cài đặt ứng dụng.");
    EXPECT_FALSE(held().print_directly);
}

TEST_F(DispatcherTest, LocalPageRuleLooksAtTheCallingWebViewWhateverItsWindow) {
    // The first-run view in the main window counts; a server page in the settings window does not.
    auto first_run = open_window("chinh", "index.html#thiet-lap");
    auto accepted = call("save_settings",
                         Json{{"settings", {{"receipt_printer", nullptr}, {"print_directly", false}}}},
                         first_run);
    EXPECT_EQ(resolved_text(accepted), "null");
    EXPECT_FALSE(held().print_directly);

    auto settings_window = open_window("cai-dat", "index.html#cai-dat");
    // With no server address stored, the settings window may not load the server page.
    ASSERT_TRUE(settings_window->load("https://spa.example/backoffice") == false);  // not allowed
    store(ApplicationSettings{"https://spa.example", std::nullopt, false});
    // Once an address is stored, the same load succeeds.
    ASSERT_TRUE(settings_window->load("https://spa.example/backoffice"));
    auto refused = call("save_settings",
                        Json{{"settings", {{"receipt_printer", nullptr}, {"print_directly", true}}}},
                        settings_window);
    EXPECT_EQ(rejected_text(refused), "Chỉ đổi được trong cửa sổ Cài đặt ứng dụng.");
    EXPECT_FALSE(held().print_directly);
}

TEST_F(DispatcherTest, AnswersAreCompactJsonOrNull) {
    // Sets COMPUTERNAME for this test; device_name in the answers is read from it.
    ScopedEnvironment name("COMPUTERNAME", "QUẦY LỄ TÂN");
    auto page = open_window("cai-dat", "index.html#cai-dat");
    store(ApplicationSettings{"https://spa.example", "Máy in \"quầy\"", false});

    auto report = call("read_settings", Json::object(), page);
    EXPECT_EQ(resolved_text(report),
              R"({"settings":{"server_address":"https://spa.example","receipt_printer":"Máy in \"quầy\"","print_directly":false},"version":"1.1.0","device_name":"QUẦY LỄ TÂN"})");

    // A command without page arguments ignores what the page sent, even a raw body.
    auto raw = call("read_settings", std::nullopt, page);
    EXPECT_EQ(resolved_text(raw), resolved_text(report));

    // An unknown key is ignored, because this command takes no page arguments.
    auto information = call("desktop_information", Json{{"ignored", 1}}, page);
    Json parsed = Json::parse(resolved_text(information));
    EXPECT_EQ(parsed["device_name"], "QUẦY LỄ TÂN");
    EXPECT_EQ(parsed["application_version"], "1.1.0");
    // Compact, and in declaration order rather than the byte order of a generic object.
    EXPECT_EQ(resolved_text(information),
              json::write_record({{"device_identifier", parsed["device_identifier"]},
                                  {"device_name", parsed["device_name"]},
                                  {"operating_system", parsed["operating_system"]},
                                  {"application_version", parsed["application_version"]}}));
}

TEST_F(DispatcherTest, OpenExternalAnswersNullAndOpensOnlyWebMailAndPhone) {
    auto page = open_window("chinh", kServerPage);
    // Only web, mailto and tel addresses are opened. javascript, file, ftp and the empty address
    // go nowhere, and so does the upper-case HTTPS form.
    const char* addresses[] = {"https://zalo.example/chat", "javascript:alert(1)", "file:///etc/passwd",
                               "HTTPS://Spa.Example/", "mailto:le-tan@spa.example", "ftp://x.example/",
                               "tel:+84901234567", "", "http://127.0.0.1:1"};
    // The user clicked for each; the addresses that go nowhere leave their click unused.
    page->user_activations = 4;
    for (const char* address : addresses) {
        // The extra key "other" is ignored. Every address is answered with null, so the page
        // cannot tell which ones opened.
        auto answer = call("open_external", Json{{"address", address}, {"other", 1}}, page);
        EXPECT_EQ(resolved_text(answer), "null") << address;
    }
    // The loopback address is opened with a trailing slash added, so the opened text is the
    // normalized address.
    EXPECT_EQ(app.opened, (std::vector<std::string>{"https://zalo.example/chat", "mailto:le-tan@spa.example",
                                                "tel:+84901234567", "http://127.0.0.1:1/"}));
    EXPECT_EQ(page->user_activations, 0);
    // Without a click of the user, nothing goes, and the page learns nothing of it.
    app.opened.clear();
    // No activations are left, so this address is silently not opened.
    auto unasked = call("open_external", Json{{"address", "https://zalo.example/chat"}}, page);
    EXPECT_EQ(resolved_text(unasked), "null");
    EXPECT_TRUE(app.opened.empty());
}

// Body errors reach the page as they are: reload_main_window fails because no address is stored,
// and test_print fails with the build failure set on the fake app.
TEST_F(DispatcherTest, BodyFailuresAreAnsweredWithTheirOwnText) {
    auto page = open_window("cai-dat", "index.html#cai-dat");
    auto reload = call("reload_main_window", Json::object(), page);
    EXPECT_EQ(rejected_text(reload), "Chưa có địa chỉ phần mềm.");

    app.fail_builds = "không dựng được cửa sổ";
    auto test_print = call("test_print", Json::object(), page);
    EXPECT_EQ(rejected_text(test_print), "không dựng được cửa sổ");
}

// The update bar's two commands answer the server's page as well as ours.
TEST_F(DispatcherTest, UpdateCommandsReadThePendingUpdate) {
    auto page = open_window("chinh", kServerPage);
    // Nothing is pending, so the answer is null rather than a refusal.
    EXPECT_EQ(resolved_text(call("pending_update", Json::object(), page)), "null");
    EXPECT_EQ(rejected_text(call("install_update", Json::object(), page)), "Chưa có bản cập nhật.");

    // The pending update points at a file that does not exist in the test folder.
    state->pending.set({"1.2.0", {"Sửa lỗi in"}, folder / "khong-co.exe", "chu-ky"});
    // Only version and notes are reported, and a raw body is ignored.
    EXPECT_EQ(resolved_text(call("pending_update", std::nullopt, page)),
              R"({"version":"1.2.0","notes":["Sửa lỗi in"]})");
    // The file is read before anything else, so its error comes first.
    EXPECT_EQ(rejected_text(call("install_update", Json::object(), page)),
              "No such file or directory");
    // With the file now present, installing moves past the file read and fails on the missing
    // server address.
    std::ofstream(folder / "khong-co.exe") << "#!/bin/sh\n";
    EXPECT_EQ(rejected_text(call("install_update", Json::object(), page)),
              "Chưa có địa chỉ phần mềm.");
    // No exit code was set, so the app was never asked to exit.
    EXPECT_FALSE(app.exit_code);
}

TEST_F(DispatcherTest, ConnectServerReturnsAtOnceAndAnswersFromItsTask) {
    auto page = open_window("cai-dat", "index.html#cai-dat");
    // Holds blocking tasks in a queue until run_blocking, so the call can be seen while it is
    // still waiting.
    app.hold_blocking = true;

    bool handled = false;
    auto connecting = call("connect_server", Json{{"address", ""}}, page, &handled);
    EXPECT_TRUE(handled);
    // Not settled but not dropped either: the queued task still holds the responder.
    EXPECT_FALSE(connecting->settled());
    EXPECT_FALSE(connecting->dropped);

    // Meanwhile other calls are answered as usual.
    auto report = call("read_settings", Json::object(), page);
    EXPECT_TRUE(report->settled());
    EXPECT_FALSE(connecting->settled());

    // Arguments too are taken in the task.
    auto wrong = call("connect_server", Json::object(), page);
    // Even a call with a missing key waits, because its arguments are read inside the task.
    EXPECT_FALSE(wrong->settled());

    app.run_blocking();
    // Takes the expected text from normalize_server_address itself, so the test follows that
    // function's message for an empty address.
    const auto expected = normalize_server_address("");
    ASSERT_FALSE(expected.ok());
    EXPECT_EQ(rejected_text(connecting), expected.error());
    // The task answers exactly once.
    EXPECT_EQ(connecting->answers, 1);
    EXPECT_EQ(rejected_text(wrong),
              "invalid args `address` for command `connect_server`: command connect_server missing "
              "required key address");
    EXPECT_EQ(held(), default_settings());
}

TEST_F(DispatcherTest, CallsAreServedOneAfterTheOther) {
    auto settings_window = open_window("cai-dat", "index.html#cai-dat");
    auto first_run = open_window("chinh", "index.html#thiet-lap");
    // The array form. The printer name has surrounding spaces that are trimmed on save.
    auto first = call("save_settings", Json{{"settings", Json::array({"  Quầy 1 ", true})}}, settings_window);
    EXPECT_EQ(resolved_text(first), "null");
    EXPECT_EQ(held().receipt_printer, "Quầy 1");
    // The second save comes from the first-run page and replaces the first save's values
    // completely.
    auto second = call("save_settings", Json{{"settings", Json::array({nullptr, false})}}, first_run);
    EXPECT_EQ(resolved_text(second), "null");
    EXPECT_EQ(held(), (ApplicationSettings{std::nullopt, std::nullopt, false}));
    // The file is written indented with two spaces, unlike the compact answers sent to pages.
    EXPECT_EQ(settings_file_text(),
              "{\n  \"server_address\": null,\n  \"receipt_printer\": null,\n  \"print_directly\": false\n}");
}

}  // namespace
}  // namespace orvane::testing
