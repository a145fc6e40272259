// The UI font atlas kept in a file: an atlas read back equals the one that was built, and a file
// that does not match the fonts or is damaged is refused without touching the atlas.
#include "Tarn/Core/IconNames.h"
#include "Tarn/UI/FontAtlasCache.h"

#include "Embedded/FontText.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using Tarn::UI::FontAtlasCache;
namespace fs = std::filesystem;

/// Two fonts, the first with square icon glyphs (custom rectangles) merged into it, as the editor
/// adds them (not built).
std::unique_ptr<ImFontAtlas> MakeAtlas(float size = 28.0f, int iconSide = 28) {
    // Nothing is built here, so the result has fonts and rectangles registered but no pixels or
    // glyphs. Each test starts a reading atlas from this state.
    auto atlas = std::make_unique<ImFontAtlas>();
    // Static because ImGui keeps the pointer to the ranges and reads them later, when the atlas is
    // built. The zero ends the list.
    static const ImWchar kLatin[] = {0x0020, 0x00FF, 0};
    const auto text = Tarn::Embedded::FontText();
    ImFontConfig config;
    // The atlas would otherwise free the font bytes when it is destroyed, and both fonts here
    // share the same bytes.
    config.FontDataOwnedByAtlas = false;
    ImFont* first = atlas->AddFontFromMemoryTTF(const_cast<std::byte*>(text.data()),
                                                int(text.size()), size, &config, kLatin);
    for (ImWchar icon : {ImWchar(Tarn::IconCodePoint(Tarn::kIconMinus)),
                         ImWchar(Tarn::IconCodePoint(Tarn::kIconDelete))}) {
        // The icon's advance follows size while its rectangle follows iconSide, so a test can
        // change the rectangle alone. ImGui only reserves the space; the pixels are painted after
        // the build.
        atlas->AddCustomRectFontGlyph(first, icon, iconSide, iconSide, size, ImVec2(0.0f, 2.0f));
    }
    ImFontConfig large;
    large.FontDataOwnedByAtlas = false;
    // The second font stays at 40 pixels whatever size is passed, so that parameter changes only
    // the first font and its icons.
    atlas->AddFontFromMemoryTTF(const_cast<std::byte*>(text.data()), int(text.size()), 40.0f,
                                &large, kLatin);
    return atlas;
}

/// Builds the atlas and paints its icon rectangles with a pattern of their own.
void BuildWithIcons(ImFontAtlas& atlas) {
    // Rectangles get their X and Y, and the atlas its pixels, only in Build, so painting has to
    // come after it.
    ASSERT_TRUE(atlas.Build());
    for (const ImFontAtlasCustomRect& rect : atlas.CustomRects) {
        // Rectangles without a font are ImGui's own, such as the mouse cursors, and Build has
        // already drawn them.
        if (rect.Font == nullptr) continue;
        for (int y = 0; y < rect.Height; ++y) {
            for (int x = 0; x < rect.Width; ++x) {
                // One byte a pixel, rows TexWidth apart. The pixel at x 1, y 2 gets 7 + 26 = 33
                // plus the glyph's code, cut to a byte, so swapped rows or columns would show.
                atlas.TexPixelsAlpha8[(rect.Y + y) * atlas.TexWidth + rect.X + x] =
                        static_cast<unsigned char>((x * 7 + y * 13 + rect.GlyphID) & 0xFF);
            }
        }
    }
}

class FontAtlasCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's files.
        folder = fs::temp_directory_path() / ("tessary-atlas-cache-" + std::to_string(getpid()));
        fs::create_directories(folder);
        file = (folder / "ui-atlas.bin").string();
    }
    // Removes whole trees, including the folder that one test puts in the partial file's place.
    void TearDown() override { fs::remove_all(folder); }

    /// A built atlas saved to the file; its key.
    std::uint32_t saveBuilt(std::unique_ptr<ImFontAtlas>& built) {
        built = MakeAtlas();
        // Taken before the build, because a reader has to work out the same key from an atlas that
        // is only set up.
        const std::uint32_t key = FontAtlasCache::Key(*built);
        BuildWithIcons(*built);
        EXPECT_TRUE(FontAtlasCache::Save(*built, key, file));
        return key;
    }

    fs::path folder;
    std::string file;
};

TEST_F(FontAtlasCacheTest, AnAtlasReadBackDrawsAsTheBuiltOne) {
    std::unique_ptr<ImFontAtlas> built;
    const std::uint32_t key = saveBuilt(built);
    EXPECT_FALSE(fs::exists(file + ".partial"));

    auto read = MakeAtlas();
    ASSERT_EQ(FontAtlasCache::Key(*read), key);
    ASSERT_TRUE(FontAtlasCache::Load(*read, key, file));
    EXPECT_TRUE(read->IsBuilt());
    ASSERT_EQ(read->TexWidth, built->TexWidth);
    ASSERT_EQ(read->TexHeight, built->TexHeight);
    ASSERT_NE(read->TexPixelsAlpha8, nullptr);
    // The alpha texture has one byte a pixel, so width times height is its whole size. The sizes
    // were asserted equal first, which keeps the comparison inside both buffers.
    EXPECT_EQ(std::memcmp(read->TexPixelsAlpha8, built->TexPixelsAlpha8,
                          std::size_t(read->TexWidth) * read->TexHeight),
              0);
    EXPECT_EQ(read->TexUvWhitePixel.x, built->TexUvWhitePixel.x);
    EXPECT_EQ(read->TexUvWhitePixel.y, built->TexUvWhitePixel.y);
    EXPECT_EQ(std::memcmp(read->TexUvLines, built->TexUvLines, sizeof built->TexUvLines), 0);
    ASSERT_EQ(read->CustomRects.Size, built->CustomRects.Size);
    // The id is -1 until the cursor rectangle is registered, and this atlas never went through
    // Build. It is checked before it serves as an index.
    ASSERT_GE(read->PackIdMouseCursors, 0);
    EXPECT_EQ(read->CustomRects[read->PackIdMouseCursors].X,
              built->CustomRects[built->PackIdMouseCursors].X);

    ASSERT_EQ(read->Fonts.Size, 2);
    for (int i = 0; i < 2; ++i) {
        const ImFont& a = *built->Fonts[i];
        const ImFont& b = *read->Fonts[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(b.FontSize, a.FontSize);
        EXPECT_EQ(b.Ascent, a.Ascent);
        EXPECT_EQ(b.Descent, a.Descent);
        EXPECT_EQ(b.ConfigDataCount, a.ConfigDataCount);
        EXPECT_EQ(b.FallbackChar, a.FallbackChar);
        EXPECT_EQ(b.EllipsisChar, a.EllipsisChar);
        EXPECT_EQ(b.FallbackAdvanceX, a.FallbackAdvanceX);
        // Stops the test on a different count, since the byte comparison below reads as many
        // glyphs from both.
        ASSERT_EQ(b.Glyphs.Size, a.Glyphs.Size);
        EXPECT_EQ(std::memcmp(b.Glyphs.Data, a.Glyphs.Data, sizeof(ImFontGlyph) * a.Glyphs.Size),
                  0);
        // Lookups and measuring go through the rebuilt tables: a letter, an icon, a tab and an
        // unknown character (the fallback) measure alike.
        const std::string icon = std::string(Tarn::kIconMinus) + "\tx";
        // U+4E00 lies outside the Latin range, so it takes the fallback glyph; in the second font,
        // which has no icons, the icon does too.
        for (const char* text : {"Tessary \xC3\xA9t\xC3\xA9", icon.c_str(), "\xE4\xB8\x80"}) {
            // A huge width limit and a wrap width of 0 measure the text as one unbroken line.
            const ImVec2 sa = a.CalcTextSizeA(a.FontSize, 1e9f, 0.0f, text);
            const ImVec2 sb = b.CalcTextSizeA(b.FontSize, 1e9f, 0.0f, text);
            EXPECT_EQ(sa.x, sb.x) << text;
            EXPECT_EQ(sa.y, sb.y) << text;
        }
    }
    const ImWchar minus = ImWchar(Tarn::IconCodePoint(Tarn::kIconMinus));
    EXPECT_EQ(read->Fonts[0]->FindGlyph(minus)->U0, built->Fonts[0]->FindGlyph(minus)->U0);
}

TEST_F(FontAtlasCacheTest, FilesThatDoNotMatchAreRefused) {
    std::unique_ptr<ImFontAtlas> built;
    const std::uint32_t key = saveBuilt(built);
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    auto write = [&](const std::string& content) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        // Writes the string by its length, so zero bytes inside it are kept; the stream closes on
        // return, before Load opens the file.
        out << content;
    };
    // The content goes into the file, while size and iconSide shape the atlas that tries to read
    // it.
    struct Case {
        const char* what;
        std::string content;
        float size;
        int iconSide = 28;
    };
    // Flipping one bit keeps the file's length, so this case cannot be refused for its size.
    std::string flipped = bytes;
    flipped[8] ^= 0x01; // the key
    const Case cases[] = {
            {"truncated", bytes.substr(0, bytes.size() - 3), 28.0f},
            {"trailing bytes", bytes + "x", 28.0f},
            {"another key in the file", flipped, 28.0f},
            {"fonts of another size", bytes, 30.0f},
            {"icon glyphs of another size", bytes, 28.0f, 26},
            {"empty", "", 28.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(c.content);
        auto atlas = MakeAtlas(c.size, c.iconSide);
        // The key comes from the case's own atlas: in the two cases of another size the file is
        // intact and the atlas differs.
        EXPECT_FALSE(FontAtlasCache::Load(*atlas, FontAtlasCache::Key(*atlas), file));
        EXPECT_FALSE(atlas->IsBuilt());
        EXPECT_EQ(atlas->TexPixelsAlpha8, nullptr);
        EXPECT_EQ(atlas->Fonts[0]->Glyphs.Size, 0);
    }
    write(bytes);
    // The same atlas is refused a missing file and then loads the good one, so a refusal leaves it
    // usable.
    auto atlas = MakeAtlas();
    EXPECT_FALSE(FontAtlasCache::Load(*atlas, key, (folder / "missing.bin").string()));
    EXPECT_TRUE(FontAtlasCache::Load(*atlas, key, file));
}

TEST_F(FontAtlasCacheTest, AFailedSaveKeepsThePreviousFile) {
    std::unique_ptr<ImFontAtlas> built;
    const std::uint32_t key = saveBuilt(built);
    const auto size = fs::file_size(file);
    // The partial file cannot be made: a folder of that name is in the way.
    fs::create_directory(file + ".partial");
    // The same atlas under another key could give a file of equal size. Loading with the old key
    // below shows that the content was kept too.
    EXPECT_FALSE(FontAtlasCache::Save(*built, key + 1, file));
    EXPECT_EQ(fs::file_size(file), size);
    auto atlas = MakeAtlas();
    EXPECT_TRUE(FontAtlasCache::Load(*atlas, key, file));
    // An atlas without pixels is not saved.
    built->ClearTexData();
    // A new name, whose partial file nothing blocks, so the folder made above cannot be the cause
    // of this refusal.
    EXPECT_FALSE(FontAtlasCache::Save(*built, key, (folder / "other.bin").string()));
    EXPECT_FALSE(fs::exists(folder / "other.bin"));
}

} // namespace
