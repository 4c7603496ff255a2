/*
 * Performs a GET as a chain of single transfers on one libcurl handle, one hop per answer. For
 * each hop, http_get sets the options for the current address. The header callback decides, at the
 * end of each final answer's headers, whether to follow, fail or deliver. The body callback
 * collects the body within the size limit. Both callbacks share one Hop per transfer. They stop an
 * unwanted body by returning 0, which libcurl reports as a write error that http_get then accepts.
 * One deadline, fixed before the first hop, bounds the whole chain.
 */
#include "net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "base/url.h"

namespace orvane::net {
namespace {

using Clock = std::chrono::steady_clock;

bool followed_status(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

enum class Next { deliver, follow, fail };

// A chain holds at most kMaxRedirects + 1 answers; a last one that looks like a redirect fails.
Next next_step(long status, bool has_location, int followed) {
    // With kMaxRedirects at 4: on the fifth answer, followed is 4, so a 302 fails and so does a
    // 304, while with followed at 1 a 304 is delivered.
    if (followed >= kMaxRedirects && status >= 300 && status <= 398) return Next::fail;
    // A redirect status without a Location header is delivered as it is.
    if (followed_status(status) && has_location) return Next::follow;
    return Next::deliver;
}

struct Easy {
    CURL* handle = curl_easy_init();
    Easy() = default;
    Easy(const Easy&) = delete;
    Easy& operator=(const Easy&) = delete;
    ~Easy() {
        if (handle) curl_easy_cleanup(handle);
    }
};

// One answer of the chain, as the callbacks see it.
struct Hop {
    CURL* handle = nullptr;
    const HttpRequest* request = nullptr;
    int followed = 0;
    long status = 0;  // the final status, once its headers have ended
    std::optional<std::string> location;
    Next next = Next::deliver;
    bool aborted = false;  // we ended the transfer on purpose
    std::string body;
};

// Only ASCII letters are folded; other bytes compare as they are.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& hop = *static_cast<Hop*>(user);
    const std::size_t length = size * count;
    const std::string_view line(data, length);
    // A status line starts a new answer, so a Location from an earlier 1xx is not kept.
    if (line.starts_with("HTTP/")) {
        hop.location.reset();  // a new answer (the one after a 1xx, say)
        return length;
    }
    if (!trim(line).empty()) {
        const auto colon = line.find(':');
        // Only the first Location header of an answer is kept.
        if (colon != std::string_view::npos && !hop.location &&
            equals_ignoring_case(line.substr(0, colon), "location")) {
            hop.location = std::string(trim(line.substr(colon + 1)));
        }
        return length;
    }
    // A blank line ends one answer's headers; the status is read from the handle only here.
    long status = 0;
    curl_easy_getinfo(hop.handle, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return length;  // interim answer; the real one follows
    hop.status = status;
    hop.next = next_step(status, hop.location.has_value(), hop.followed);
    const bool want_body = hop.next == Next::deliver && status < 400 && hop.request->read_body;
    if (!want_body) {
        // Nothing more is needed from this answer; don't wait for its body.
        hop.aborted = true;
        // Returning fewer bytes than given makes libcurl end the transfer with CURLE_WRITE_ERROR;
        // `aborted` tells that apart from a real failure.
        return 0;
    }
    return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& hop = *static_cast<Hop*>(user);
    const std::size_t length = size * count;
    const auto& limit = hop.request->max_body;
    // Over the limit the transfer stops the same way but without `aborted`, so it fails as unread:
    // with a limit of 1000, 900 bytes held and 200 more arriving, 1100 > 1000 ends it.
    if (limit && hop.body.size() + length > *limit) return 0;
    hop.body.append(data, length);
    return length;
}

long milliseconds(Milliseconds value) {
    // Clamped to at least 1 ms because libcurl reads 0 as no time-out (or, for connecting, its
    // default), so an exhausted budget would otherwise lose its bound.
    return static_cast<long>(std::max<Milliseconds::rep>(value.count(), 1));
}

void set_options(CURL* handle, Hop& hop, const std::string& address, Milliseconds connect,
                 Milliseconds left) {
    curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // No proxy, whatever the environment says.
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Redirects are followed by http_get's own loop so that redirect_target's rules apply to each
    // one.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, hop.request->user_agent.c_str());
    // The connect time-out never exceeds what remains of the deadline.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(std::min(connect, left)));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, milliseconds(left));
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &hop);
}

HttpOutcome failed(HttpFailure kind, std::string detail) {
    return HttpOutcome{kind, std::move(detail)};
}

}  // namespace

bool is_local_server_host(std::string_view host) {
    return host == "localhost" || host == "127.0.0.1" || host.ends_with(".localhost");
}

void init_http() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            std::fputs("curl_global_init failed\n", stderr);
            std::abort();
        }
    });
}

std::optional<std::string> redirect_target(std::string_view current, std::string_view location) {
    const auto base = url::parse(current);
    if (!base) return std::nullopt;
    const auto target = url::parse(location, &*base);
    if (!target || (target->scheme != "http" && target->scheme != "https") || !target->host) {
        return std::nullopt;
    }
    // An https page may only redirect down to plain http for a local host.
    if (base->scheme == "https" && target->scheme == "http" && !is_local_server_host(*target->host)) {
        return std::nullopt;
    }
    url::Url without_fragment = *target;
    // The fragment is dropped before the address is requested.
    without_fragment.fragment.reset();
    return without_fragment.href();
}

HttpOutcome http_get(const HttpRequest& request) {
    init_http();
    const auto end = Clock::now() + request.deadline;
    Easy easy;
    if (!easy.handle) return failed(HttpFailure::no_response, "curl_easy_init failed");

    std::string address = request.url;
    for (int followed = 0;; ++followed) {
        // Recomputed on each hop, so redirects spend the same budget.
        const auto left = std::chrono::duration_cast<Milliseconds>(end - Clock::now());
        if (left.count() <= 0) return failed(HttpFailure::deadline_before_status, "deadline");
        Hop hop;
        hop.handle = easy.handle;
        hop.request = &request;
        hop.followed = followed;
        set_options(easy.handle, hop, address, request.connect_timeout, left);
        char error_text[CURL_ERROR_SIZE] = {};
        // The buffer lives only in this iteration, so it is unset again right after the transfer.
        curl_easy_setopt(easy.handle, CURLOPT_ERRORBUFFER, error_text);
        const CURLcode code = curl_easy_perform(easy.handle);
        curl_easy_setopt(easy.handle, CURLOPT_ERRORBUFFER, nullptr);
        std::string detail = error_text[0] ? error_text : curl_easy_strerror(code);

        // Zero means no final answer's headers ended: the transfer failed before a status, and
        // only libcurl's time-out makes it a deadline failure.
        if (hop.status == 0) {
            const auto kind = code == CURLE_OPERATION_TIMEDOUT ? HttpFailure::deadline_before_status
                                                               : HttpFailure::no_response;
            return failed(kind, std::move(detail));
        }
        switch (hop.next) {
            case Next::fail:
                return failed(HttpFailure::no_response, "too many redirects");
            case Next::follow: {
                auto target = redirect_target(address, *hop.location);
                if (target) {
                    address = std::move(*target);
                    continue;
                }
                if (!request.deliver_refused_redirect)
                    return failed(HttpFailure::no_response, "redirect refused: " + *hop.location);
                // A refused redirect is delivered only on request, with its status and an empty
                // body, since its body was not read.
                break;
            }
            case Next::deliver:
                break;
        }
        // A write error from our own abort is a success; any other error after the status, such as
        // the body limit or the deadline mid-body, leaves the body unread.
        if (code != CURLE_OK && !(hop.aborted && code == CURLE_WRITE_ERROR)) {
            return failed(HttpFailure::body_unread, std::move(detail));
        }
        HttpResponse response;
        response.status = hop.status;
        response.body = std::move(hop.body);
        return HttpOutcome{std::move(response), {}};
    }
}

}  // namespace orvane::net
