/*
 * Exercises random and name-based UUID generation, the base64 text form of a UUID, and its hash.
 * The generator is reached through Instance() and its namespace is shared state, so the test that
 * changes the namespace saves it first and restores it last. The text tests go both ways, from
 * bytes to base64 and back, and a UUID that cannot be decoded shows up as the nil UUID.
 */
#include "Tarn/Core/UUIDGenerator.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <unordered_set>

namespace {

using Tarn::UUID;

// Takes at most sixteen values, since nothing bounds the index; each is narrowed to one byte.
UUID bytesUUID(std::initializer_list<int> values) {
    UUID uuid;
    int i = 0;
    for (int v : values) uuid.bytes[i++] = static_cast<std::uint8_t>(v);
    return uuid;
}

// Tests the top two bits for binary 10, so byte 8 must lie in 0x80 to 0xbf.
bool hasVariant10(const UUID& uuid) { return (uuid.bytes[8] & 0xc0) == 0x80; }

TEST(UUIDGenerator, RandomUUIDsAreVersion4AndDistinct) {
    auto& generator = Tarn::UUIDGenerator::Instance();
    std::set<UUID> seen;
    for (int i = 0; i < 2000; ++i) {
        UUID uuid = generator.Generate();
        ASSERT_EQ(uuid.version(), 4);
        ASSERT_TRUE(hasVariant10(uuid));
        // insert reports false in second for a value already held, so a repeated UUID stops the
        // test here.
        ASSERT_TRUE(seen.insert(uuid).second);
    }
    // The 122 free bits are all used: every one of them is set in some UUID and clear in another.
    std::array<int, 16> ones{}, zeros{};
    for (const UUID& uuid : seen) {
        for (int i = 0; i < 16; ++i) {
            // A bit set in both accumulators has been seen as 1 and as 0.
            ones[i] |= uuid.bytes[i];
            zeros[i] |= static_cast<std::uint8_t>(~uuid.bytes[i]);
        }
    }
    for (int i = 0; i < 16; ++i) {
        // The version nibble and the two variant bits never change, so the mask fills them in. For
        // byte 6 of version 4, ones is 0x4f and zeros 0xbf; their AND is 0x0f, and 0xf0 completes
        // it to 0xff.
        int fixedMask = i == 6 ? 0xf0 : i == 8 ? 0xc0 : 0;
        EXPECT_EQ((ones[i] & zeros[i]) | fixedMask, 0xff) << "byte " << i;
    }
}

TEST(UUIDGenerator, NameBasedUUIDsFollowTheNamespace) {
    auto& generator = Tarn::UUIDGenerator::Instance();
    UUID saved = generator.Namespace();

    // Reference values: version-5 UUIDs of the decimal texts in the RFC 4122 DNS namespace.
    generator.SetNamespace(bytesUUID({0x6b, 0xa7, 0xb8, 0x10, 0x9d, 0xad, 0x11, 0xd1, 0x80, 0xb4,
                                      0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8}));
    // Byte 6 is 82, or 0x52, which carries version 5; byte 8 is 171, or 0xab, which carries the
    // variant.
    EXPECT_EQ(generator.GenerateFromId(7), bytesUUID({169, 249, 107, 152, 221, 68, 82, 22, 171, 13,
                                                      219, 252, 107, 38, 46, 223}));
    EXPECT_EQ(generator.GenerateFromId(-7),
              bytesUUID({242, 40, 223, 164, 0, 197, 89, 120, 158, 249, 17, 63, 87, 79, 170, 40}));
    EXPECT_EQ(
            generator.GenerateFromId(2147483647),
            bytesUUID({236, 62, 101, 47, 75, 123, 91, 186, 144, 222, 230, 233, 105, 7, 228, 212}));

    generator.ResetNamespace();
    UUID nameSpace = generator.Namespace();
    EXPECT_EQ(nameSpace.version(), 4);
    UUID seven = generator.GenerateFromId(7);
    EXPECT_EQ(seven.version(), 5);
    EXPECT_TRUE(hasVariant10(seven));
    EXPECT_EQ(generator.GenerateFromId(7), seven); // stable ...
    generator.Generate();                          // ... also across random draws
    EXPECT_EQ(generator.GenerateFromId(7), seven);
    EXPECT_NE(generator.GenerateFromId(-7), seven);
    generator.ResetNamespace(); // ... until the namespace is reset
    EXPECT_NE(generator.Namespace(), nameSpace);
    EXPECT_NE(generator.GenerateFromId(7), seven);

    // Only EXPECT checks come before this, and they do not return on failure, so the restore is
    // reached.
    generator.SetNamespace(saved);
}

TEST(UUIDText, Base64EncodingAndDecoding) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // Lengths 0 to 4 cover each remainder modulo three, hence each padding. The zero bytes need an
    // explicit length, as a plain literal would end at the first one.
    const Case cases[] = {
            {"", ""},
            {"a", "YQ=="},
            {"ab", "YWI="},
            {"abc", "YWJj"},
            {"abcd", "YWJjZA=="},
            {"\xff\xfe\xfd", "//79"},
            {std::string("\0\0\0\0", 4), "AAAAAA=="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Tarn::EncodeBase64(c.bytes.data(), c.bytes.size()), c.text);
        std::vector<std::uint8_t> decoded = Tarn::DecodeBase64(c.text);
        EXPECT_EQ(std::string(decoded.begin(), decoded.end()), c.bytes);
    }
}

TEST(UUIDText, DecodingStopsAtTheFirstCharacterOutsideTheAlphabet) {
    struct Case {
        const char* text;
        const char* bytes;
    };
    // Leftover bits are dropped: "YW" before a break holds 12 bits and gives one byte, while "Y"
    // holds 6 and gives none.
    const Case cases[] = {
            {"YWJj=YWJj", "abc"}, {"YW Jj", "a"}, {"YWJj\nYWJj", "abc"}, {"YW-J", "a"},
            {"YW_J", "a"},        {"Y", ""},      {"=YWJj", ""},         {"YWJjZ", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::uint8_t> decoded = Tarn::DecodeBase64(c.text);
        EXPECT_EQ(std::string(decoded.begin(), decoded.end()), c.bytes);
    }
}

TEST(UUIDText, DecodeUUIDAcceptsOnlySixteenBytes) {
    UUID uuid = bytesUUID({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    std::string text = Tarn::EncodeBase64(uuid);
    EXPECT_EQ(text, "AAECAwQFBgcICQoLDA0ODw==");
    EXPECT_EQ(Tarn::DecodeUUID(text), uuid);
    // Without padding, 22 characters carry 132 bits: sixteen bytes and four spare bits.
    EXPECT_EQ(Tarn::DecodeUUID(text.substr(0, 22)), uuid);

    UUID random = Tarn::UUIDGenerator::Instance().Generate();
    EXPECT_EQ(Tarn::DecodeUUID(Tarn::EncodeBase64(random)), random);

    // Seventeen bytes encode to 24 characters just as sixteen do, so the text length alone cannot
    // tell them apart.
    std::string fifteen(15, 'x'), seventeen(17, 'x');
    const std::string rejected[] = {
            "",
            Tarn::EncodeBase64(fifteen.data(), fifteen.size()),
            Tarn::EncodeBase64(seventeen.data(), seventeen.size()),
            "AAECAwQFBgcI-QoLDA0ODw==", // '-' within the first 22 characters
            "AAECAwQFBgcICQoLDA0OD",    // 21 characters: 15 bytes
            "6ba7b810-9dad-11d1-80b4-00c04fd430c8",
    };
    for (const std::string& bad : rejected) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(Tarn::DecodeUUID(bad).isNil());
    }
}

TEST(UUIDText, HashIsTheXorOfTheBigEndianHalves) {
    EXPECT_EQ(Tarn::HashUUID(UUID{}), 0u);
    UUID halves = bytesUUID({1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8});
    // Equal halves cancel, so a hash of 0 does not imply the nil UUID.
    EXPECT_EQ(Tarn::HashUUID(halves), 0u);
    UUID uuid = bytesUUID({0x01, 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0x10, 0});
    // Byte 14 is the second lowest of its half, so 0x10 there counts as 0x1000.
    EXPECT_EQ(Tarn::HashUUID(uuid), 0x0100000000000002ull ^ 0x1000ull);

    std::unordered_set<UUID, Tarn::UUIDHash> set{uuid, halves};
    EXPECT_EQ(set.count(uuid), 1u);
}

} // namespace
