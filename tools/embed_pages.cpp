// Build-time tool: turns the local pages and the window icon into a C++ source of byte tables.
//
//   embed_pages <output.cpp> <window-icon.png> <page>...
//
// Each page is served at "/" + its file name and stored Brotli-compressed. The output is written through a sibling and a
// rename so that an interrupted run never leaves a half-written source that looks up to date.

#include <brotli/encode.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "embed_pages: %s\n", message.c_str());
    std::exit(1);
}

Bytes read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) die("cannot open " + path.string());
    Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) die("cannot read " + path.string());
    return bytes;
}

bool is_text(const fs::path& path) {
    const auto ext = path.extension();
    return ext == ".html" || ext == ".js" || ext == ".css";
}

Bytes compress(const Bytes& input, bool text) {
    Bytes output(BrotliEncoderMaxCompressedSize(input.size()));
    size_t size = output.size();
    if (output.empty() ||
        !BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW,
                               text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC, input.size(),
                               input.data(), &size, output.data())) {
        die("Brotli compression failed");
    }
    output.resize(size);
    return output;
}

// Page names come from our own folder, but quote them properly anyway.
std::string string_literal(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\%03o", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// A trailing zero keeps the array non-empty; the size passed along excludes it.
void write_array(std::ostream& out, const std::string& name, const Bytes& bytes) {
    out << "const std::uint8_t " << name << "[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out << (i % 20 == 0 ? "\n    " : " ") << static_cast<unsigned>(bytes[i]) << ',';
    }
    out << "\n    0};\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) die("usage: embed_pages <output.cpp> <window-icon.png> <page>...");

    const fs::path output = argv[1];
    const Bytes icon = read_all(argv[2]);

    std::ostringstream source;
    source << "// Generated at build time by tools/embed_pages.cpp; do not edit.\n"
              "#include \"main/embedded_pages.h\"\n\n"
              "namespace orvane {\nnamespace {\n\n";

    struct Entry {
        std::string path;
        std::string array;
        std::size_t size;
    };
    std::vector<Entry> entries;
    for (int i = 3; i < argc; ++i) {
        const fs::path file = argv[i];
        const Bytes bytes = read_all(file);
        std::string array = "kPage";
        array += std::to_string(entries.size());
        const Bytes compressed = compress(bytes, is_text(file));
        write_array(source, array, compressed);
        std::string path = "/";
        path += file.filename().string();
        entries.push_back({std::move(path), array, compressed.size()});
    }
    write_array(source, "kWindowIcon", icon);

    source << "\n}  // namespace\n\n"
              "const shell::EmbeddedPages& embedded_pages() {\n"
              "    static const shell::EmbeddedPages pages{\n        {\n";
    for (const auto& e : entries) {
        source << "            {" << string_literal(e.path) << ", {" << e.array << ", " << e.array
               << " + " << e.size << "}},\n";
    }
    source << "        }};\n    return pages;\n}\n\n"
              "const std::vector<std::uint8_t>& application_icon_png() {\n"
              "    static const std::vector<std::uint8_t> icon(kWindowIcon, kWindowIcon + "
           << icon.size()
           << ");\n    return icon;\n}\n\n"
              "}  // namespace orvane\n";

    const fs::path sibling = output.string() + ".tam";
    {
        std::ofstream out(sibling, std::ios::binary | std::ios::trunc);
        out << source.str();
        out.close();
        if (!out) die("cannot write " + sibling.string());
    }
    std::error_code error;
    fs::rename(sibling, output, error);
    if (error) die("cannot replace " + output.string() + ": " + error.message());
    return 0;
}
