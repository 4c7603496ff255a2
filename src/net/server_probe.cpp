#include "net/server_probe.h"
#include "base/product.h"
#include "net/http_client.h"

namespace orvane::net {

bool server_reachable(const std::string& origin, int seconds) {
    HttpRequest request;
    request.url = origin + std::string(kManifestPath);
    request.user_agent = std::string(kUserAgent);
    request.connect_timeout = std::chrono::seconds(seconds);
    request.deadline = std::chrono::seconds(seconds + 2);
    request.read_body = false;
    // A server that sends its manifest from https down to plain http has answered: it is up,
    // even though the update checker will not read the manifest there.
    request.deliver_refused_redirect = true;
    const HttpOutcome outcome = http_get(request);
    if (!outcome.ok()) return false;
    const long status = outcome.response().status;
    return status < 500 || status == 503;
}

}  // namespace orvane::net
