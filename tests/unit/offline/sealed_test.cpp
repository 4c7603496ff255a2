/*
 * Checks the sealed-file format through seal_bytes and open_sealed alone. Each test seals bytes
 * under a store key and a label, then expects opening to give the plaintext back only when the
 * key, the label and every byte of the file match. The two fixture stores differ only in key, so
 * the tests can also show that a key is bound to the file.
 */
#include "offline/sealed.h"

#include <gtest/gtest.h>

namespace orvane::offline {
namespace {

StoreKey key_filled(std::uint8_t value) {
    StoreKey key;
    key.fill(value);
    return key;
}

class SealedTest : public ::testing::Test {
protected:
    OfflineStore store{"/nonexistent", key_filled(7)};
    OfflineStore other{"/nonexistent", key_filled(8)};
};

TEST_F(SealedTest, LayoutIsMagicNonceCipherTag) {
    auto sealed = seal_bytes(store, "don", "xin chào");
    ASSERT_TRUE(sealed) << sealed.error();
    // The file is 45 bytes longer than its input: 5 of magic, 24 of nonce and, by subtraction, 16
    // of tag. "xin chào" is 9 bytes in UTF-8, so the file must be 54 bytes.
    EXPECT_EQ(sealed->size(), std::string_view("xin chào").size() + 45);
    EXPECT_EQ(sealed->substr(0, 5), "OVMM1");
    EXPECT_EQ(sealed->find("xin chào"), std::string::npos);
    EXPECT_EQ(open_sealed(store, "don", *sealed), "xin chào");
}

TEST_F(SealedTest, EmptyPlaintextIsTheShortestFile) {
    auto sealed = seal_bytes(store, "trang-thai", "");
    ASSERT_TRUE(sealed);
    ASSERT_EQ(sealed->size(), 45u);
    EXPECT_EQ(open_sealed(store, "trang-thai", *sealed), "");
    // One byte under the minimum length is refused, not read as empty.
    EXPECT_EQ(open_sealed(store, "trang-thai", sealed->substr(0, 44)), std::nullopt);
}

TEST_F(SealedTest, EveryTruncationIsRefused) {
    auto sealed = seal_bytes(store, "don", "một đơn hàng");
    ASSERT_TRUE(sealed);
    for (std::size_t length = 0; length < sealed->size(); ++length) {
        EXPECT_EQ(open_sealed(store, "don", sealed->substr(0, length)), std::nullopt) << length;
    }
    // A trailing extra byte is refused too, so bytes past the tag are not ignored.
    EXPECT_EQ(open_sealed(store, "don", *sealed + "x"), std::nullopt);
}

TEST_F(SealedTest, AnyChangedByteIsRefused) {
    // Magic 0-4, nonce 5-28, ciphertext, tag: every bit position of each byte region.
    auto sealed = seal_bytes(store, "du-lieu", "{\"khach\":[]}");
    ASSERT_TRUE(sealed);
    for (std::size_t i = 0; i < sealed->size(); ++i) {
        // bit takes the values 0 and then 7, flipping the lowest and the highest bit of each byte
        // in turn.
        for (int bit = 0; bit < 8; bit += 7) {
            std::string changed = *sealed;
            changed[i] = static_cast<char>(changed[i] ^ (1 << bit));
            EXPECT_EQ(open_sealed(store, "du-lieu", changed), std::nullopt) << "byte " << i << " bit " << bit;
        }
    }
}

TEST_F(SealedTest, LabelAndKeyBindTheFile) {
    struct Case {
        std::string_view sealed_as;
        std::string_view opened_as;
    };
    for (const Case& c : {Case{"don", "trang-thai"}, Case{"trang-thai", "don"}, Case{"du-lieu", "don"},
                          Case{"don", "du-lieu"}, Case{"don", ""}, Case{"", "don"}, Case{"don", "don "}}) {
        auto sealed = seal_bytes(store, c.sealed_as, "[1,2,3]");
        ASSERT_TRUE(sealed);
        EXPECT_EQ(open_sealed(store, c.opened_as, *sealed), std::nullopt) << c.sealed_as << " → " << c.opened_as;
        EXPECT_EQ(open_sealed(store, c.sealed_as, *sealed), "[1,2,3]");
        EXPECT_EQ(open_sealed(other, c.sealed_as, *sealed), std::nullopt) << "another key";
    }
}

TEST_F(SealedTest, SealingTwiceGivesTwoFilesThatBothOpen) {
    auto a = seal_bytes(store, "don", "cùng một nội dung");
    auto b = seal_bytes(store, "don", "cùng một nội dung");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    // Bytes 5 to 28 are the nonce, and they must differ between two seals of the same input.
    EXPECT_NE(a->substr(5, 24), b->substr(5, 24));
    EXPECT_EQ(open_sealed(store, "don", *a), open_sealed(store, "don", *b));
    EXPECT_EQ(open_sealed(store, "don", *a), "cùng một nội dung");
}

TEST_F(SealedTest, BinaryPlaintextSurvives) {
    std::string binary;
    for (int i = 0; i < 256; ++i) binary.push_back(static_cast<char>(i));
    auto sealed = seal_bytes(store, "don", binary);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(open_sealed(store, "don", *sealed), binary);
}

}  // namespace
}  // namespace orvane::offline
