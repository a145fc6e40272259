// The editor's icon font: every icon of the icon list has a picture in the built font, the UI's
// font atlas draws each one as that picture, never as the fallback mark, and the sources write
// every icon by its name.
#include "Tarn/Core/DecodeUtf8.h"
#include "Tarn/Core/IconNames.h"
#include "Tarn/Core/IconTable.h"
#include "Tarn/Font/IconAtlas.h"
#include "Tarn/UI/InstanceUI.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Joins the payload bits of a three-byte UTF-8 sequence, four from the lead byte and six from each
// continuation byte. EE 8D 9E gives 0xE000 + 0x340 + 0x1E = 0xE35E. Marker bits are masked off and
// not checked, so callers have to pass bytes they have already matched as such a sequence.
std::uint32_t Utf8ToCodePoint(unsigned a, unsigned b, unsigned c) {
    return ((a & 0x0F) << 12) | ((b & 0x3F) << 6) | (c & 0x3F);
}

/// The icon list's code points.
std::vector<std::uint32_t> ListedIcons() {
    std::size_t count = 0;
    const Tarn::IconTableEntry* table = Tarn::iconTable(count);
    std::vector<std::uint32_t> codepoints;
    for (std::size_t i = 0; i < count; ++i) codepoints.push_back(table[i].codepoint);
    return codepoints;
}

/// Private-use code points a source text writes other than by name: as "\uXXXX" escapes, as
/// UTF-8 byte escapes and as raw UTF-8 characters.
std::vector<std::uint32_t> IconsWrittenRaw(const std::string& text) {
    // Matches the escapes from E000 to EFFF and from F000 to F8FF, which together are the Basic
    // Multilingual Plane's private-use area. The group holds the four hex digits that are parsed
    // below.
    static const std::regex escaped(R"(\\u([Ee][0-9A-Fa-f]{3}|[Ff][0-8][0-9A-Fa-f]{2}))");
    static const std::regex bytes(
            R"(\\x([Ee][EeFf])\\x([89ABab][0-9A-Fa-f])\\x([89ABab][0-9A-Fa-f]))");
    std::vector<std::uint32_t> found;
    for (std::sregex_iterator it(text.begin(), text.end(), escaped), end; it != end; ++it)
        found.push_back(std::stoul((*it)[1].str(), nullptr, 16));
    for (std::sregex_iterator it(text.begin(), text.end(), bytes), end; it != end; ++it) {
        found.push_back(Utf8ToCodePoint(std::stoul((*it)[1].str(), nullptr, 16),
                                        std::stoul((*it)[2].str(), nullptr, 16),
                                        std::stoul((*it)[3].str(), nullptr, 16)));
    }
    // Adding to i, rather than subtracting from size(), keeps texts shorter than three bytes from
    // wrapping the unsigned bound.
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        // Plain char may be signed, in which case 0xEE would read as a negative number and never
        // equal the constants below.
        const auto a = static_cast<unsigned char>(text[i]);
        const auto b = static_cast<unsigned char>(text[i + 1]);
        const auto c = static_cast<unsigned char>(text[i + 2]);
        // Lead byte EE covers U+E000 to U+EFFF. Lead byte EF belongs to the private-use area only
        // up to second byte A3, as EF A3 BF is U+F8FF. The two mask tests demand real continuation
        // bytes, so stray bytes are not decoded.
        if ((a == 0xEE || (a == 0xEF && b <= 0xA3)) && (b & 0xC0) == 0x80 && (c & 0xC0) == 0x80)
            found.push_back(Utf8ToCodePoint(a, b, c));
    }
    return found;
}

// Counts the pixels that are more than half covered, so faint antialiased edges do not count as
// ink.
int Ink(const std::vector<std::uint8_t>& pixels) {
    return int(std::count_if(pixels.begin(), pixels.end(), [](std::uint8_t p) { return p > 127; }));
}

TEST(IconFontTest, EveryListedIconIsInTheBuiltFont) {
    const std::vector<std::uint32_t> listed = ListedIcons();
    // An empty or truncated list would let the loop below pass without checking much.
    ASSERT_GT(listed.size(), 100u);
    const Tarn::IconAtlas& font = Tarn::IconAtlas::BuiltIn();
    for (const std::uint32_t codepoint : listed) {
        char name[16];
        std::snprintf(name, sizeof name, "U+%04X", unsigned(codepoint));
        // Stops the test at a missing icon, before its coverage is asked for.
        ASSERT_TRUE(font.has(codepoint)) << name << " has no picture in the icon font";
        // A picture, neither blank nor a filled square.
        const int ink = Ink(font.coverage(codepoint, 24));
        // Of the 24 x 24 = 576 pixels, 13 to 563 must be inked.
        EXPECT_GT(ink, 12) << name;
        EXPECT_LT(ink, 24 * 24 - 12) << name;
    }
}

TEST(IconFontTest, TheNamesAreTheListedCodePointsInUtf8) {
    const std::vector<std::uint32_t> listed = ListedIcons();
    // The first and last entries are taken from the list itself, which ties these two names to the
    // ends of the table. Reordering the table's ends or adding an icon there means changing the
    // names here.
    const struct {
        const char* icon;
        std::uint32_t codepoint;
    } cases[] = {{Tarn::kIconVideoAsset, listed.front()},
                 {Tarn::kIconSearch, 0xE35E},
                 {Tarn::kIconCopy, 0xE87A},
                 {Tarn::kIconMoreVertical, listed.back()}};
    for (const auto& c : cases) {
        std::uint32_t decoded = 0;
        // Code points from U+0800 to U+FFFF take three bytes in UTF-8, so a terminator at index 3
        // shows that the constant holds one icon and nothing after it.
        EXPECT_EQ(Tarn::decodeUtf8(decoded, c.icon, nullptr), 3);
        EXPECT_EQ(decoded, c.codepoint);
        EXPECT_EQ(c.icon[3], '\0');
        EXPECT_EQ(Tarn::IconCodePoint(c.icon), c.codepoint);
    }
}

// The sample is a raw string literal, so its escapes stay as backslash text for the two patterns,
// while the appended constant supplies real UTF-8 bytes for the byte scan. This proves the
// detector works before an empty result from the source tree is taken as a pass.
TEST(IconFontTest, TheSourcesWriteIconsByName) {
    // Each raw form is recognised.
    EXPECT_EQ(IconsWrittenRaw(R"(f("\uE35E"); g("\xEE\x8D\x9E");)" + std::string(Tarn::kIconCopy)),
              (std::vector<std::uint32_t>{0xE35E, 0xE35E, 0xE87A}));
    for (const auto& entry :
         fs::recursive_directory_iterator(fs::path(TESSARY_SOURCE_DIR) / "src")) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
        // Binary mode hands over the bytes unchanged on every platform.
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        // ADD_FAILURE does not end the test, so one run reports every place that needs changing.
        for (const std::uint32_t codepoint : IconsWrittenRaw(text)) {
            ADD_FAILURE() << entry.path().string() << " writes U+" << std::hex << codepoint
                          << " other than by its name (Tarn/Core/IconNames.h)";
        }
    }
}

TEST(IconFontTest, IconsOfDifferentMeaningsDiffer) {
    const Tarn::IconAtlas& font = Tarn::IconAtlas::BuiltIn();
    const std::pair<const char*, const char*> pairs[] = {
            {Tarn::kIconVisible, Tarn::kIconHidden},
            {Tarn::kIconAdd, Tarn::kIconDelete},
            {Tarn::kIconBookmarked, Tarn::kIconNotBookmarked},
            {Tarn::kIconUnion, Tarn::kIconIntersection}};
    for (const auto& [first, second] : pairs) {
        const std::uint32_t a = Tarn::IconCodePoint(first), b = Tarn::IconCodePoint(second);
        const auto pa = font.coverage(a, 32), pb = font.coverage(b, 32);
        // The loop below indexes both pictures with the size of the first.
        ASSERT_EQ(pa.size(), pb.size());
        int different = 0;
        // A pixel counts only if it is inked in one picture and not in the other, so slight
        // differences in shading do not make two icons distinct.
        for (std::size_t i = 0; i < pa.size(); ++i) different += (pa[i] > 127) != (pb[i] > 127);
        EXPECT_GT(different, 20) << std::hex << a << " " << b;
    }
}

TEST(IconFontTest, TheUiAtlasDrawsEveryIconAsItsPicture) {
    ImFontAtlas atlas;
    Tarn::UI::InstanceUI::addFonts(atlas);
    ASSERT_TRUE(atlas.Build());
    // Build packs the glyph rectangles and creates the texture, so painting has to follow it, and
    // the pixels are read back after both.
    Tarn::UI::InstanceUI::paintIconGlyphs(atlas);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    const std::vector<std::uint32_t> listed = ListedIcons();
    for (int f = 0; f < 2; ++f) {
        const ImFont* font = atlas.Fonts[f];
        SCOPED_TRACE(font->GetDebugName());
        const ImFontGlyph* fallback = font->FindGlyph('?');
        for (const std::uint32_t codepoint : listed) {
            // FindGlyph would hand back the fallback glyph for a missing code point, whereas this
            // lookup returns null and so exposes the gap.
            const ImFontGlyph* glyph = font->FindGlyphNoFallback(ImWchar(codepoint));
            ASSERT_NE(glyph, nullptr) << std::hex << codepoint;
            ASSERT_NE(glyph, fallback);
            // The glyph's texels hold the icon's picture at the glyph's size.
            const int x0 = int(glyph->U0 * width + 0.5f), y0 = int(glyph->V0 * height + 0.5f);
            // Texture coordinates are fractions of the atlas size. Multiplying by the width and
            // adding 0.5 before the cast rounds to the nearest texel, so float error cannot lose
            // one. The icon is square, so the width serves for both directions.
            const int side = int((glyph->U1 - glyph->U0) * width + 0.5f);
            const auto expected = Tarn::IconAtlas::BuiltIn().coverage(codepoint, side);
            ASSERT_EQ(expected.size(), std::size_t(side) * side);
            // Atlas rows are width texels apart and picture rows side texels apart, hence the two
            // different index formulas. Each texel must match exactly.
            int same = 0;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    same += pixels[(y0 + y) * width + x0 + x] == expected[y * side + x];
            EXPECT_EQ(same, side * side) << std::hex << codepoint;
        }
    }
    // The sources are the program's embedded fonts: detached, never freed.
    for (ImFontConfig& config : atlas.ConfigData) {
        // ImFontAtlas frees the font data it owns when it is destroyed, which happens as this test
        // returns, so ownership has to be given up before then.
        config.FontData = nullptr;
        config.FontDataOwnedByAtlas = false;
    }
}

} // namespace
