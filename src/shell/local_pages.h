#pragma once
// The embedded pages as the local origin serves them: path fallbacks, MIME types, decompression.

#include <optional>
#include <string>
#include <string_view>

#include "base/url.h"
#include "shell/shell.h"

namespace orvane::shell {

// Whether `address` is one of the program's own pages: the local scheme on the local host, with
// no port. Every question of "is this a local page?" (serving it, its commands, its navigation)
// is answered here.
bool is_local_page(const url::Url& address);
bool is_local_page(std::string_view address);

struct ServedPage {
    std::string path;       // the entry that answered, e.g. "/index.html"
    std::string mime_type;  // "text/html; charset=utf-8"
    std::string bytes;      // decompressed
};

// `path` is the request URL's path exactly as the engine hands it over: no query or fragment and
// still percent-encoded. It is not decoded: our page names need no encoding, and matching the
// raw text keeps "%2F" and the like from reaching any entry by another spelling.
// "/" (or nothing) answers "/index.html"; a path that names no entry answers the first of
// path + ".html", path + "/index.html" and "/index.html". None when the chosen entry does not
// decompress, or when there is no "/index.html" to fall back to.
std::optional<ServedPage> serve_local_page(const EmbeddedPages& pages, std::string_view path);

// The type of an embedded file by its extension; "application/octet-stream" when unknown.
std::string mime_type_for(std::string_view path);

}  // namespace orvane::shell
