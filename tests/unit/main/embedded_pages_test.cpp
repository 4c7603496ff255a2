// The embedded table must hand the shell exactly the files of giao-dien/, byte for byte.

#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "main/embedded_pages.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes source_file(const std::string& relative) {
    std::ifstream in(std::string(ORVANE_SOURCE_DIR) + "/" + relative, std::ios::binary);
    EXPECT_TRUE(in) << relative;
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Streams, so that a table entry of any size decodes in full; none when the stream is broken or
// carries anything after its end.
std::optional<Bytes> brotli_decode(const Bytes& compressed) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    Bytes out;
    const std::uint8_t* next_in = compressed.data();
    size_t available_in = compressed.size();
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::uint8_t chunk[4096];
        std::uint8_t* next_out = chunk;
        size_t available_out = sizeof chunk;
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                               &next_out, nullptr);
        out.insert(out.end(), chunk, next_out);
    }
    BrotliDecoderDestroyInstance(state);
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
    return out;
}

// The folder's files by name, sorted: what the build must have embedded.
std::vector<std::string> page_files() {
    std::vector<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(ORVANE_SOURCE_DIR) + "/giao-dien")) {
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

const orvane::shell::EmbeddedPage* find_page(const std::string& path) {
    const auto& pages = orvane::embedded_pages().pages;
    auto it = std::find_if(pages.begin(), pages.end(),
                           [&](const auto& page) { return page.path == path; });
    return it == pages.end() ? nullptr : &*it;
}

TEST(EmbeddedPages, HoldsEveryFileOfThePageFolderAndNothingElse) {
    std::vector<std::string> paths;
    for (const auto& page : orvane::embedded_pages().pages) paths.push_back(page.path);
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> expected;
    for (const auto& name : page_files()) expected.push_back("/" + name);
    EXPECT_GE(expected.size(), 5u);
    EXPECT_EQ(paths, expected);
}

TEST(EmbeddedPages, EveryEntryDecompressesToItsSourceFile) {
    for (const auto& name : page_files()) {
        SCOPED_TRACE(name);
        const auto* page = find_page("/" + name);
        ASSERT_NE(page, nullptr);
        const Bytes original = source_file("giao-dien/" + name);
        ASSERT_FALSE(original.empty());
        EXPECT_NE(page->brotli_bytes, original) << "stored without compression";
        const auto decoded = brotli_decode(page->brotli_bytes);
        ASSERT_TRUE(decoded.has_value()) << "not a complete Brotli stream";
        EXPECT_EQ(*decoded, original);
    }
}

TEST(EmbeddedPages, WindowIconIsTheUncompressedPng) {
    EXPECT_EQ(orvane::application_icon_png(), source_file("icons/128x128.png"));
}

}  // namespace
