#pragma once
// A page's bytes compressed as the shell's embedded pages hold them, for the test hosts that
// serve pages of their own.

#include <brotli/encode.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline std::vector<std::uint8_t> compress_page(const std::string& bytes) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                               bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                               &size, out.data())) {
        std::fputs("brotli failed\n", stderr);
        std::abort();
    }
    out.resize(size);
    return out;
}
