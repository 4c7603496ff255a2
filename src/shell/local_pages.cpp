/*
 * Serves the program's embedded pages on the local origin. is_local_page decides by scheme, host
 * and the absence of a port. serve_local_page picks an entry by its exact path or by a fixed list
 * of fallbacks, decodes that entry's Brotli bytes in one streaming pass, and names the type from
 * the entry's own path. Nothing is cached: each request searches the list again and decompresses
 * again.
 */
#include "shell/local_pages.h"

#include <algorithm>
#include <array>
#include <utility>

#include <brotli/decode.h>

namespace orvane::shell {

bool is_local_page(const url::Url& address) {
    return address.scheme == kLocalScheme && address.host == kLocalHost && !address.port;
}

// An address that does not parse is never local.
bool is_local_page(std::string_view address) {
    const auto parsed = url::parse(address);
    return parsed && is_local_page(*parsed);
}

namespace {

// This is a linear search on the raw path text. With duplicate paths, the first entry wins. The
// pointer refers into `pages` and is valid only while `pages` lives.
const EmbeddedPage* find_page(const EmbeddedPages& pages, std::string_view path) {
    const auto found = std::find_if(pages.pages.begin(), pages.pages.end(),
                                    [&](const EmbeddedPage& page) { return page.path == path; });
    return found == pages.pages.end() ? nullptr : &*found;
}

std::optional<std::string> decompress(const std::vector<std::uint8_t>& compressed) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (state == nullptr) return std::nullopt;

    std::string out;
    std::size_t available_in = compressed.size();
    const std::uint8_t* next_in = compressed.data();
    std::array<std::uint8_t, 16384> buffer{};
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    // Each pass fills at most the 16 KiB buffer and appends exactly the bytes written, which is
    // the buffer size minus what is left. The loop repeats while the decoder reports a full
    // buffer, so output of any length is collected.
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::size_t available_out = buffer.size();
        std::uint8_t* next_out = buffer.data();
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                               &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    }
    BrotliDecoderDestroyInstance(state);
    // A truncated stream stops at NEEDS_MORE_INPUT; bytes after the end also mean a bad entry.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
    return out;
}

}  // namespace

std::string mime_type_for(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a directory: "/v1.2/app" has no extension. The
    // extension comparison is case-sensitive, so "PNG" is not recognised.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return "application/octet-stream";
    }
    const std::string_view extension = path.substr(dot + 1);
    if (extension == "html") return "text/html; charset=utf-8";
    if (extension == "js") return "text/javascript; charset=utf-8";
    if (extension == "css") return "text/css; charset=utf-8";
    if (extension == "png") return "image/png";
    return "application/octet-stream";
}

std::optional<ServedPage> serve_local_page(const EmbeddedPages& pages, std::string_view path) {
    const EmbeddedPage* page = nullptr;
    if (path.empty() || path == "/") {
        page = find_page(pages, "/index.html");
    } else {
        const std::string requested(path);
        // The candidates are tried in order. For "/about": "/about", "/about.html",
        // "/about/index.html", then "/index.html". Any unknown path therefore ends on the index
        // page if one exists.
        for (const std::string& candidate :
             {requested, requested + ".html", requested + "/index.html", std::string("/index.html")}) {
            page = find_page(pages, candidate);
            if (page != nullptr) break;
        }
    }
    if (page == nullptr) return std::nullopt;

    auto bytes = decompress(page->brotli_bytes);
    if (!bytes) return std::nullopt;
    // The served path is the entry that answered, not the request. The MIME type follows the
    // fallback, so an unknown "/x.png" comes back as text/html.
    return ServedPage{page->path, mime_type_for(page->path), std::move(*bytes)};
}

}  // namespace orvane::shell
