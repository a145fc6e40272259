/*
 * Checks a style made of 32-bit slots, its packed encoding, and the UTF-8 decoder. Storing a
 * changed value marks the slot's dirty byte; synchronising re-encodes what the marks call for and
 * clears them. The encoding therefore depends on writes being marked before the next
 * synchronisation, and the tests show both a marked and an unmarked write.
 */
#include <gtest/gtest.h>

#include "Tarn/Core/DecodeUtf8.h"
#include "Tarn/Core/DrawListStyle.h"

#include <cmath>
#include <cstring>
#include <limits>

using Tarn::DrawListStyle;
using Tarn::DrawListEncodedStyle;

TEST(DrawListStyle, SlotTypesFollowTheMasks) {
    // The three lists together name each slot from 0 to 24 once; numbers outside that range have
    // type 0.
    const int floats[] = {0, 1, 3, 6, 8, 9, 10, 13, 15, 16, 20, 22, 24};
    const int ints[] = {5, 12, 17, 18, 19};
    const int colors[] = {2, 4, 7, 11, 14, 21, 23};
    for (int s : floats) EXPECT_EQ(DrawListStyle::slotType(s), 1) << s;
    for (int s : ints) EXPECT_EQ(DrawListStyle::slotType(s), 2) << s;
    for (int s : colors) EXPECT_EQ(DrawListStyle::slotType(s), 3) << s;
    EXPECT_EQ(DrawListStyle::slotType(-1), 0);
    EXPECT_EQ(DrawListStyle::slotType(25), 0);
}

TEST(DrawListStyle, DefaultsAndStoreComparison) {
    DrawListStyle style;
    EXPECT_FLOAT_EQ(style.getFloat(DrawListStyle::pointSize), 4.0f);
    EXPECT_EQ(style.getColor(DrawListStyle::textShadowColor), 0x40000000u);
    EXPECT_EQ(style.getInt(DrawListStyle::textAnchor), 4);
    for (std::uint8_t d : style.dirty) EXPECT_EQ(d, 0);

    // store takes the raw bits of a slot, hence the memcpy. The comparison is by float value, not
    // by bits: the same NaN pattern stored twice counts as a change both times.
    std::uint32_t bits;
    float same = 0.5f;
    std::memcpy(&bits, &same, 4);
    EXPECT_FALSE(style.store(DrawListStyle::lineWidth, bits)); // unchanged value: not dirty
    EXPECT_EQ(style.dirty[DrawListStyle::lineWidth], 0);
    float nan = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(&bits, &nan, 4);
    EXPECT_TRUE(style.store(DrawListStyle::lineWidth, bits));
    EXPECT_TRUE(style.store(DrawListStyle::lineWidth, bits)); // NaN never compares equal
    EXPECT_EQ(style.dirty[DrawListStyle::lineWidth], 1);
}

TEST(DrawListStyle, ColourAndPixelCodes) {
    // r = 0x40, g = 0x80, b = 0xff at alpha 128: linear, premultiplied.
    EXPECT_EQ(Tarn::canvasColorCode(0x80ff8040u), 0x80801c06u);
    // Opaque red has only full or zero channels, which linearising leaves alone. At alpha 0
    // premultiplying wipes out all the colour.
    EXPECT_EQ(Tarn::canvasColorCode(0xff0000ffu), 0xff0000ffu);
    EXPECT_EQ(Tarn::canvasColorCode(0x00ffffffu), 0u);
    // Codes count quarter pixels after scaling, clamped to a byte: 64 px would be 256 and becomes
    // 255, and 0.5 at scale 2 is 1 px, code 4.
    EXPECT_EQ(Tarn::canvasPixelCode(64.0f, 1.0f), 255);
    EXPECT_EQ(Tarn::canvasPixelCode(100.0f, 1.0f), 255);
    EXPECT_EQ(Tarn::canvasPixelCode(-3.0f, 1.0f), 0);
    EXPECT_EQ(Tarn::canvasPixelCode(0.5f, 2.0f), 4);
}

TEST(DrawListStyle, SynchronisingReencodesOnlyDirtySlotsAndFollowsTheDisplayScale) {
    DrawListStyle style;
    // A new style starts with no slot marked, so marking them all makes the first synchronisation
    // encode the defaults.
    std::memset(style.dirty, 1, sizeof style.dirty);
    DrawListEncodedStyle encoded;
    encoded.synchronize(style, 0);
    EXPECT_FLOAT_EQ(encoded.point.size, 4.0f);
    EXPECT_EQ(encoded.line.packed & 0xff, 2u); // 0.5 px
    EXPECT_EQ(encoded.text.packed >> 16, 0x00ffu);
    for (std::uint8_t d : style.dirty) EXPECT_EQ(d, 0);

    // Only the display scale changes: every scaled length follows.
    style.store(DrawListStyle::displayScale, 0x40000000u); // 2.0f
    // The point size and line width are not marked themselves; the mark on the scale is enough to
    // encode them again. The 0.5 line now spans 1 px, so its code goes from 2 to 4.
    encoded.synchronize(style, 3);
    EXPECT_FLOAT_EQ(encoded.point.size, 8.0f);
    EXPECT_EQ(encoded.line.packed & 0xff, 4u);
    EXPECT_EQ(encoded.text.packed >> 24, 96u); // round(3 x 0.125 x 255)

    // A slot written without its dirty byte is not re-encoded.
    style.setColor(DrawListStyle::fillColor, 0xff00ff00u);
    // setColor, unlike store, leaves the dirty byte alone, so the fill keeps its earlier code.
    encoded.synchronize(style, 3);
    EXPECT_EQ(encoded.fill, 0xff0000ffu);
}

TEST(DecodeUtf8, WellFormedAndMalformedInput) {
    // For c3 a9 the payload bits join as (0x03 << 6) | 0x29 = 0xe9. Malformed sequences give
    // U+FFFD and still consume at least one byte, but a byte that cannot start a sequence gives 0
    // and consumes nothing, so a loop over text must handle 0 or it never advances.
    struct Case {
        const char* bytes;
        int length;
        std::uint32_t codePoint;
        int consumed;
    } cases[] = {
            {"a", 1, 'a', 1},
            {"\xc3\xa9", 2, 0xe9, 2},
            {"\xe4\xb8\xad", 3, 0x4e2d, 3},
            {"\xc0\x80", 2, 0xfffd, 2},         // overlong
            {"\xe0\x80\x80", 3, 0xfffd, 3},     // overlong
            {"\xed\xa0\x80", 3, 0xfffd, 3},     // surrogate
            {"\xf0\x9f\x98\x80", 4, 0xfffd, 4}, // above U+FFFF
            {"\x80", 1, 0, 0},                  // lone continuation byte
            {"\xff", 1, 0, 0},
            {"\xc3", 1, 0xfffd, 1}, // truncated at the end
            {"\xe4\xb8", 2, 0xfffd, 1},
    };
    for (const Case& c : cases) {
        // The odd starting value shows that the code point is written even when nothing is
        // consumed.
        std::uint32_t cp = 12345;
        EXPECT_EQ(Tarn::decodeUtf8(cp, c.bytes, c.bytes + c.length), c.consumed) << c.bytes;
        EXPECT_EQ(cp, c.codePoint) << c.bytes;
    }
    // Without an end the terminating zero byte is never swallowed by a sequence.
    std::uint32_t cp = 0;
    EXPECT_EQ(Tarn::decodeUtf8(cp, "\xc3", nullptr), 1);
    EXPECT_EQ(cp, 0xfffdu);
    EXPECT_EQ(Tarn::decodeUtf8(cp, "\xe4\xb8\xad", nullptr), 3);
    EXPECT_EQ(cp, 0x4e2du);
}
