/*
 * Runs the Python fixture HTTP server as a child process for a test program, with its own temp
 * folder holding a self-signed certificate made by the openssl program. start() must come first:
 * it spawns the server and reads the plain and TLS ports it prints. Tests then store an answer per
 * label with GET requests to the server's /__dat/ route and read request counts from /__dem/.
 * stop(), also run by the destructor, ends the child and removes the folder. WithTestServer shares
 * one server across a fixture's tests, and closed_port gives a loopback port where nothing
 * listens.
 */
#pragma once
// The fixture server of tests/fixtures/http_test_server.py, started once for a test program,
// with a self-signed certificate made by the openssl program for its TLS listener.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/product.h"
#include "net/http_client.h"
#include "temp_dir.h"

// Passed to posix_spawnp so the child inherits this process's environment.
extern char** environ;

namespace orvane::testing {

class TestServer {
public:
    TestServer() = default;
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;
    ~TestServer() { stop(); }

    // Starts the server; fails the running test when it cannot.
    void start() {
        // An ASSERT here returns from start() alone; stop() still copes afterwards, because pid_
        // stays 0 and an empty folder is skipped.
        folder_ = make_temp_dir("http");
        ASSERT_FALSE(folder_.empty());
        const std::string cert = (folder_ / "cert.pem").string();
        const std::string key = (folder_ / "key.pem").string();
        const std::string make_cert =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost "
            "-addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout " +
            key + " -out " + cert + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(make_cert.c_str()), 0) << make_cert;

        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's stdout becomes the write end of the pipe, and the child closes the read end
        // it would otherwise inherit.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string script = ORVANE_SOURCE_DIR "/tests/fixtures/http_test_server.py";
        const char* argv[] = {"python3", script.c_str(), "--cert", cert.c_str(),
                              "--key",   key.c_str(),    nullptr};
        const int spawned = ::posix_spawnp(&pid_, "python3", &actions, nullptr,
                                           const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ASSERT_EQ(spawned, 0);
        FILE* from_server = ::fdopen(out[0], "r");
        ASSERT_NE(from_server, nullptr);
        // The first two integers the server prints: the plain port, then the TLS port.
        const int read = std::fscanf(from_server, "%d %d", &port_, &tls_port_);
        std::fclose(from_server);
        ASSERT_EQ(read, 2) << "the fixture server did not report its ports";
    }

    // Safe to call twice: pid_ is reset and the folder path cleared after use.
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
        remove_temp_dir(folder_);
        folder_.clear();
    }

    int port() const { return port_; }
    int tls_port() const { return tls_port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string url(std::string_view path) const { return origin() + std::string(path); }
    // The origin whose every request gets the answer stored for `label`.
    std::string origin_of(std::string_view label) const {
        return "http://" + std::string(label) + ".localhost:" + std::to_string(port_);
    }

    // The non-explicit constructor lets a case write {200, kFull}; each setter returns *this so
    // calls chain, as in Answer(200, bare).padded(n).
    struct Answer {
        Answer(int status, std::string body = {}) : status(status), body(std::move(body)) {}
        Answer& padded(std::size_t spaces) { return pad = spaces, *this; }
        Answer& located(std::string address) { return location = std::move(address), *this; }
        Answer& slow_head(double seconds) { return delay_head = seconds, *this; }
        Answer& slow_body(double seconds) { return delay_body = seconds, *this; }

        int status;
        std::string body;
        std::size_t pad = 0;    // spaces after the body
        std::string location;   // a Location header when not empty
        double delay_head = 0;  // seconds before the status line
        double delay_body = 0;  // seconds between the two halves of the body
    };
    // Every request to origin_of(label) gets this answer from now on, except for paths that
    // have an answer of their own.
    void answer(std::string_view label, const Answer& answer) const {
        store_answer(label, answer, "");
    }
    // Requests to origin_of(label) + path get this answer from now on.
    void answer_at(std::string_view label, std::string_view path, const Answer& answer) const {
        // The path travels hex-encoded, so any bytes in it survive as a query value.
        store_answer(label, answer, "&path_hex=" + hex(path));
    }
    // How many requests origin_of(label) + path has had.
    int requests(std::string_view label, std::string_view path) const {
        net::HttpRequest request;
        // The /__dem/ route answers 200 with the count as decimal text; std::stoi throws if the
        // body is not a number.
        request.url = url("/__dem/" + std::string(label)) + "?path_hex=" + hex(path);
        request.user_agent = "test";
        const net::HttpOutcome outcome = net::http_get(request);
        if (!outcome.ok() || outcome.response().status != 200) {
            ADD_FAILURE() << "the fixture server did not count: " << outcome.detail;
            return -1;
        }
        return std::stoi(outcome.response().body);
    }

private:
    // Two lowercase hex digits per byte, high nibble first: "/a" becomes "2f61".
    static std::string hex(std::string_view bytes) {
        static constexpr char kHex[] = "0123456789abcdef";
        std::string text;
        for (unsigned char c : bytes) {
            text += kHex[c >> 4];
            text += kHex[c & 15];
        }
        return text;
    }
    // only is empty for a label-wide answer. std::to_string writes the delays with six decimals,
    // so 3 becomes "3.000000". The route must answer 204.
    void store_answer(std::string_view label, const Answer& answer, const std::string& only) const {
        net::HttpRequest request;
        request.url = url("/__dat/" + std::string(label)) +
                      "?status=" + std::to_string(answer.status) + "&hex=" + hex(answer.body) +
                      "&pad=" + std::to_string(answer.pad) +
                      "&location_hex=" + hex(answer.location) +
                      "&cham_dau=" + std::to_string(answer.delay_head) +
                      "&cham_than=" + std::to_string(answer.delay_body) + only;
        request.user_agent = "test";
        const net::HttpOutcome outcome = net::http_get(request);
        ASSERT_TRUE(outcome.ok() && outcome.response().status == 204) << outcome.detail;
    }

    std::filesystem::path folder_;
    pid_t pid_ = 0;
    int port_ = 0;
    int tls_port_ = 0;
};

// A port on 127.0.0.1 where nothing listens: bound once, then let go.
inline int closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves port 0, so bind takes any free port; getsockname reads which one,
    // and closing the socket leaves nothing listening there.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// One server for all the tests of a fixture, on top of that fixture.
template <class Fixture>
class WithTestServer : public Fixture {
protected:
    static void SetUpTestSuite() {
        server_ = new TestServer;
        server_->start();
    }
    static void TearDownTestSuite() {
        server_->stop();
        delete server_;
        server_ = nullptr;
    }
    static TestServer& server() { return *server_; }

private:
    // Each Fixture instantiation of the template has its own server_.
    static inline TestServer* server_ = nullptr;
};

class ServerTest : public WithTestServer<::testing::Test> {
protected:
    // A request with the program's user agent, a 5 second connect timeout and a 20 second
    // deadline.
    static net::HttpRequest get(std::string url) {
        net::HttpRequest request;
        request.url = std::move(url);
        request.user_agent = std::string(kUserAgent);
        request.connect_timeout = std::chrono::seconds(5);
        request.deadline = std::chrono::seconds(20);
        return request;
    }
};

}  // namespace orvane::testing
