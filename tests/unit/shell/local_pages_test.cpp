/*
 * Tests serving embedded site pages: each entry pairs a path with Brotli-compressed bytes, and
 * serve_local_page picks an entry by request path, decompresses it and gives back its path, bytes
 * and MIME type. Every test page holds "nội dung " plus its own path, so comparing bytes proves
 * which entry was chosen and that it decompressed. The cases cover path fallbacks, MIME by
 * extension, a large entry, damaged entries, a site with no index, and which addresses count as
 * local pages.
 */
#include "shell/local_pages.h"

#include <gtest/gtest.h>

#include <brotli/encode.h>

namespace orvane::shell {
namespace {

std::vector<std::uint8_t> brotli(std::string_view text) {
    // The 16 extra bytes add room past the encoder's worst-case bound.
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    // In-out: the buffer's capacity goes in and the encoder writes back the bytes it used, which
    // the resize below keeps.
    std::size_t size = out.size();
    const bool ok = BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW,
                                          BROTLI_MODE_TEXT, text.size(),
                                          reinterpret_cast<const std::uint8_t*>(text.data()),
                                          &size, out.data());
    EXPECT_TRUE(ok);
    out.resize(size);
    return out;
}

EmbeddedPages site() {
    EmbeddedPages pages;
    // The .js entry must stay third, because BrokenEntryIsNotServed indexes it as pages[2].
    for (std::string_view path : {"/index.html", "/mat-mang.html", "/mat-mang.js", "/mat-mang.css",
                                  "/logo.png", "/huong-dan/index.html"}) {
        pages.pages.push_back({std::string(path), brotli("nội dung " + std::string(path))});
    }
    return pages;
}

TEST(LocalPages, PathFallbacks) {
    const auto pages = site();
    struct Case {
        std::string_view request, served;
    };
    // "/mat-mang" gains ".html", and "/huong-dan" gains "/index.html", but a trailing slash,
    // percent escapes, ".." or an unknown name all land on "/index.html".
    const Case cases[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/index.html", "/index.html"},
        {"/mat-mang.html", "/mat-mang.html"},
        {"/mat-mang", "/mat-mang.html"},
        {"/mat-mang.js", "/mat-mang.js"},
        {"/huong-dan", "/huong-dan/index.html"},
        {"/huong-dan/", "/index.html"},
        {"/khong-co", "/index.html"},
        {"/mat%2Dmang.html", "/index.html"},
        {"/../index.html", "/index.html"},
        {"/logo.png/", "/index.html"},
    };
    for (const auto& c : cases) {
        const auto served = serve_local_page(pages, c.request);
        ASSERT_TRUE(served) << c.request;
        EXPECT_EQ(served->path, c.served) << c.request;
        EXPECT_EQ(served->bytes, "nội dung " + std::string(c.served)) << c.request;
    }
}

TEST(LocalPages, MimeTypesByExtension) {
    const auto pages = site();
    struct Case {
        std::string_view request, mime;
    };
    const Case cases[] = {
        {"/", "text/html; charset=utf-8"},
        {"/mat-mang.js", "text/javascript; charset=utf-8"},
        {"/mat-mang.css", "text/css; charset=utf-8"},
        {"/logo.png", "image/png"},
    };
    for (const auto& c : cases) {
        const auto served = serve_local_page(pages, c.request);
        ASSERT_TRUE(served) << c.request;
        EXPECT_EQ(served->mime_type, c.mime) << c.request;
    }
    // A dot in a folder name is not an extension, so "/thu.muc/tep" has none.
    EXPECT_EQ(mime_type_for("/tep.bin"), "application/octet-stream");
    EXPECT_EQ(mime_type_for("/thu.muc/tep"), "application/octet-stream");
}

TEST(LocalPages, LargeEntryDecompressesWhole) {
    std::string big;
    // Appends numbered lines until the text reaches 300000 bytes, so the entry is not decompressed
    // in one small step.
    for (int i = 0; big.size() < 300'000; ++i) big += "<p>dòng " + std::to_string(i) + "</p>\n";
    EmbeddedPages pages;
    pages.pages.push_back({"/index.html", brotli(big)});
    const auto served = serve_local_page(pages, "/");
    ASSERT_TRUE(served);
    EXPECT_EQ(served->bytes, big);
}

TEST(LocalPages, BrokenEntryIsNotServed) {
    auto pages = site();
    auto& js = pages.pages[2];
    ASSERT_EQ(js.path, "/mat-mang.js");
    auto whole = js.brotli_bytes;

    // Each damage below must make the lookup fail, not fall back to the index page.
    js.brotli_bytes.resize(whole.size() / 2);  // truncated
    EXPECT_FALSE(serve_local_page(pages, "/mat-mang.js"));

    js.brotli_bytes = whole;
    js.brotli_bytes.push_back(0x42);  // trailing garbage
    EXPECT_FALSE(serve_local_page(pages, "/mat-mang.js"));

    js.brotli_bytes = {'n', 'o', 't', ' ', 'b', 'r'};
    EXPECT_FALSE(serve_local_page(pages, "/mat-mang.js"));

    // A broken entry does not make the others fall back to it, nor it to them.
    EXPECT_TRUE(serve_local_page(pages, "/mat-mang.css"));
}

TEST(LocalPages, NothingWithoutAnIndex) {
    EmbeddedPages pages;
    pages.pages.push_back({"/mat-mang.html", brotli("x")});
    // With no "/index.html", any path that would fall back to it finds nothing, yet an exact match
    // after adding ".html" still serves.
    EXPECT_FALSE(serve_local_page(pages, "/"));
    EXPECT_FALSE(serve_local_page(pages, "/khac"));
    EXPECT_TRUE(serve_local_page(pages, "/mat-mang"));
}

}  // namespace
}  // namespace orvane::shell

// Outside the namespaces, so the call names is_local_page in full. Only the orvane scheme, in any
// case, with host "localhost" in lower case and no port counts; blob, data and about addresses do
// not.
TEST(LocalPages, OnlyOurSchemeOnOurHostWithoutAPortIsLocal) {
    struct Case {
        const char* address;
        bool local;
    };
    const Case cases[] = {
        {"orvane://localhost/index.html#thiet-lap", true},
        {"orvane://localhost/mat-mang.html?in=don&ma=3f2a", true},
        {"orvane://localhost/", true},
        {"orvane://localhost", true},
        {"ORVANE://localhost/index.html", true},
        {"orvane://LOCALHOST/index.html", false},  // an opaque host keeps its case: another origin
        {"orvane://localhost:8080/index.html", false},
        {"orvane://localhost:80/index.html", false},
        {"orvane://other/index.html", false},
        {"orvane:index.html", false},
        {"http://localhost/index.html", false},
        {"https://localhost:8443/index.html#thiet-lap", false},
        {"http://127.0.0.1:8080/backoffice", false},
        {"about:blank", false},
        {"data:text/html,<p>x</p>", false},
        {"blob:orvane://localhost/4b1e", false},
        {"index.html", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(orvane::shell::is_local_page(c.address), c.local) << c.address;
}
