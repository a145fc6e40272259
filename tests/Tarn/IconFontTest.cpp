// The editor's icon font: every icon code point the sources write has a picture in the built font,
// and the UI's font atlas draws each one as that picture, never as the fallback mark.
#include "Tarn/Font/IconAtlas.h"
#include "Tarn/UI/InstanceUI.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

std::uint32_t Utf8ToCodePoint(unsigned a, unsigned b, unsigned c) {
    return ((a & 0x0F) << 12) | ((b & 0x3F) << 6) | (c & 0x3F);
}

/// Every private-use code point written in the sources: as "\uXXXX" escapes, as UTF-8 byte
/// escapes, as raw UTF-8 characters, and as numbers handed to the icon helpers
/// (IconGlyph<0xE848>, Icon<0xE727>, DrawOverlayIcon(..., 0xE197, ...)).
std::map<std::uint32_t, std::string> IconCodePointsOfSources(const fs::path& root) {
    static const std::regex escaped(R"(\\u([Ee][0-9A-Fa-f]{3}|[Ff][0-8][0-9A-Fa-f]{2}))");
    static const std::regex bytes(
            R"(\\x([Ee][EeFf])\\x([89ABab][0-9A-Fa-f])\\x([89ABab][0-9A-Fa-f]))");
    static const std::regex helper(
            R"((?:Icon\w*<|DrawOverlayIcon\([^;]*?)0x([Ee][0-9A-Fa-f]{3}|[Ff][0-8][0-9A-Fa-f]{2})\b)");
    std::map<std::uint32_t, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        const std::string where = fs::relative(entry.path(), root).string();
        for (const std::regex* pattern : {&escaped, &helper}) {
            for (std::sregex_iterator it(text.begin(), text.end(), *pattern), end; it != end; ++it)
                found.emplace(std::stoul((*it)[1].str(), nullptr, 16), where);
        }
        for (std::sregex_iterator it(text.begin(), text.end(), bytes), end; it != end; ++it) {
            found.emplace(Utf8ToCodePoint(std::stoul((*it)[1].str(), nullptr, 16),
                                          std::stoul((*it)[2].str(), nullptr, 16),
                                          std::stoul((*it)[3].str(), nullptr, 16)),
                          where);
        }
        for (std::size_t i = 0; i + 2 < text.size(); ++i) {
            const auto a = static_cast<unsigned char>(text[i]);
            const auto b = static_cast<unsigned char>(text[i + 1]);
            const auto c = static_cast<unsigned char>(text[i + 2]);
            if ((a == 0xEE || (a == 0xEF && b <= 0xA3)) && (b & 0xC0) == 0x80 && (c & 0xC0) == 0x80)
                found.emplace(Utf8ToCodePoint(a, b, c), where);
        }
    }
    return found;
}

int Ink(const std::vector<std::uint8_t>& pixels) {
    return int(std::count_if(pixels.begin(), pixels.end(), [](std::uint8_t p) { return p > 127; }));
}

TEST(IconFontTest, EveryIconTheSourcesWriteIsInTheBuiltFont) {
    const auto used = IconCodePointsOfSources(fs::path(TESSARY_SOURCE_DIR) / "src");
    // The scan itself works: the sources name well over a hundred icons.
    ASSERT_GT(used.size(), 100u);
    const Tarn::IconAtlas& font = Tarn::IconAtlas::BuiltIn();
    for (const auto& [codepoint, file] : used) {
        SCOPED_TRACE(file);
        char name[16];
        std::snprintf(name, sizeof name, "U+%04X", unsigned(codepoint));
        ASSERT_TRUE(font.has(codepoint)) << name << " has no picture in the icon font";
        // A picture, neither blank nor a filled square.
        const int ink = Ink(font.coverage(codepoint, 24));
        EXPECT_GT(ink, 12) << name;
        EXPECT_LT(ink, 24 * 24 - 12) << name;
    }
}

TEST(IconFontTest, IconsOfDifferentMeaningsDiffer) {
    const Tarn::IconAtlas& font = Tarn::IconAtlas::BuiltIn();
    // visible / hidden, add / remove, bookmarked / not, union / intersection
    const std::pair<std::uint32_t, std::uint32_t> pairs[] = {
            {0xE75C, 0xE75A}, {0xE9F1, 0xE7EC}, {0xE923, 0xE921}, {0xEC75, 0xEC6C}};
    for (const auto& [a, b] : pairs) {
        const auto pa = font.coverage(a, 32), pb = font.coverage(b, 32);
        ASSERT_EQ(pa.size(), pb.size());
        int different = 0;
        for (std::size_t i = 0; i < pa.size(); ++i) different += (pa[i] > 127) != (pb[i] > 127);
        EXPECT_GT(different, 20) << std::hex << a << " " << b;
    }
}

TEST(IconFontTest, TheUiAtlasDrawsEveryIconAsItsPicture) {
    ImFontAtlas atlas;
    Tarn::UI::InstanceUI::addFonts(atlas);
    ASSERT_TRUE(atlas.Build());
    Tarn::UI::InstanceUI::paintIconGlyphs(atlas);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    const auto used = IconCodePointsOfSources(fs::path(TESSARY_SOURCE_DIR) / "src");
    for (int f = 0; f < 2; ++f) {
        const ImFont* font = atlas.Fonts[f];
        SCOPED_TRACE(font->GetDebugName());
        const ImFontGlyph* fallback = font->FindGlyph('?');
        for (const auto& [codepoint, file] : used) {
            const ImFontGlyph* glyph = font->FindGlyphNoFallback(ImWchar(codepoint));
            ASSERT_NE(glyph, nullptr) << std::hex << codepoint << " in " << file;
            ASSERT_NE(glyph, fallback);
            // The glyph's texels hold the icon's picture at the glyph's size.
            const int x0 = int(glyph->U0 * width + 0.5f), y0 = int(glyph->V0 * height + 0.5f);
            const int side = int((glyph->U1 - glyph->U0) * width + 0.5f);
            const auto expected = Tarn::IconAtlas::BuiltIn().coverage(codepoint, side);
            ASSERT_EQ(expected.size(), std::size_t(side) * side);
            int same = 0;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    same += pixels[(y0 + y) * width + x0 + x] == expected[y * side + x];
            EXPECT_EQ(same, side * side) << std::hex << codepoint;
        }
    }
    // The sources are the program's embedded fonts: detached, never freed.
    for (ImFontConfig& config : atlas.ConfigData) {
        config.FontData = nullptr;
        config.FontDataOwnedByAtlas = false;
    }
}

} // namespace
