#include "main/download_policy.h"

#include <gtest/gtest.h>

#include "main_fixture.h"

namespace orvane::testing {
namespace {

TEST(DownloadFileName, KeepsOnlyAPlainLastPart) {
    struct Case {
        std::string suggested;
        std::string name;
    };
    const Case cases[] = {
        {"hoa-don.pdf", "hoa-don.pdf"},
        {"Hoá đơn tháng 5.pdf", "Hoá đơn tháng 5.pdf"},
        {"../../.bashrc", "bashrc"},
        {"..\\..\\autostart\\x.desktop", "x.desktop"},
        {".profile", "profile"},
        {"  bao-cao.csv. . ", "bao-cao.csv"},
        {std::string("a\nb\rc\x7f\x01.txt"), "abc.txt"},
        {"", "tai-ve"},
        {"...", "tai-ve"},
        {"thu-muc/", "tai-ve"},
        {std::string(300, 'a'), std::string(200, 'a')},
        // A cut never leaves half of a letter: "ạ" is three bytes.
        {std::string(199, 'a') + "ạ", std::string(199, 'a')},
    };
    for (const Case& c : cases) EXPECT_EQ(download_file_name(c.suggested), c.name) << c.suggested;
}

using DownloadTest = MainFixture;

TEST_F(DownloadTest, OnlyTheStoredServersOwnFilesAreKept) {
    // Each of these is cancelled before any folder or file is touched.
    const char* refused[] = {
        "http://127.0.0.2:8080/hoa-don.pdf",
        "https://spa.example/hoa-don.pdf",
        "blob:http://127.0.0.2:8080/0b8e-4c",
        "data:application/octet-stream,echo",
        "orvane://localhost/index.html",
        "not an address",
    };
    store_server("http://127.0.0.1:8080");
    for (const char* address : refused)
        EXPECT_EQ(handle_download(app, address, "hoa-don.pdf"), std::nullopt) << address;
    store_server(std::nullopt);
    EXPECT_EQ(handle_download(app, "http://127.0.0.1:8080/hoa-don.pdf", "hoa-don.pdf"),
              std::nullopt);
}

}  // namespace
}  // namespace orvane::testing
