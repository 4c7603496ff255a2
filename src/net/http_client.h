#pragma once
// One GET to the spa's server over HTTP/1.1 (plain or TLS), with our own redirect rule, no proxy
// and bounded in time and size. Every call builds a new client, so nothing is reused between calls.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orvane::net {

using Milliseconds = std::chrono::milliseconds;

// At most this many redirects are followed; a further redirect-like answer fails the request.
inline constexpr int kMaxRedirects = 4;

// Sets up the HTTP library once for the process. Call it before threads start; later calls do
// nothing, and every request makes sure of it too.
void init_http();

struct HttpRequest {
    std::string url;
    std::string user_agent;
    Milliseconds connect_timeout{10'000};
    // The whole call: every connection, redirect, header and body byte.
    Milliseconds deadline{600'000};
    // A body longer than this fails as unread; none: no limit but the deadline.
    std::optional<std::size_t> max_body;
    // False: the answer ends at its headers (a probe only wants the status).
    bool read_body = true;
    // True: a redirect that must not be followed is delivered as the answer, without a body. A
    // probe only asks whether the server answers; a reader of what it says keeps refusing it.
    bool deliver_refused_redirect = false;
};

struct HttpResponse {
    long status = 0;
    // Read only for a final status below 400 when the request wants it.
    std::string body;
};

enum class HttpFailure {
    no_response,             // resolution, connection, TLS, a refused redirect, the redirect limit
    deadline_before_status,  // time ran out before a final status arrived
    body_unread,             // the status came, the body did not (error, deadline, too long)
};

struct HttpOutcome {
    std::variant<HttpResponse, HttpFailure> value;
    std::string detail;  // the library's words on a failure, for tests and debugging only

    bool ok() const { return value.index() == 0; }
    const HttpResponse& response() const { return std::get<0>(value); }
    HttpFailure failure() const { return std::get<1>(value); }
};

// Blocking. Redirects (301, 302, 303, 307, 308 with a Location) are followed with a GET; after
// kMaxRedirects of them any answer from 300 to 398 fails as no response; other 3xx answers are
// delivered. A redirect off http(s), or from https down to plain http for a host that is not
// local, fails as no response too, unless the request asks for it as its answer.
HttpOutcome http_get(const HttpRequest& request);

// Hosts that may be reached over plain http: "localhost", "127.0.0.1", or "….localhost". A
// server address may name them with http://, and a redirect from https may go down to them.
bool is_local_server_host(std::string_view serialised_host);

// Where a redirect from `current` to `location` leads, or none when it must not be followed.
std::optional<std::string> redirect_target(std::string_view current, std::string_view location);

}  // namespace orvane::net
