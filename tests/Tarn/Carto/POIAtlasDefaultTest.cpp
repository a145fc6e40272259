#include "Tarn/Carto/POIAtlas.h"

#include "Tarn/Carto/SvgShape.h"
#include "Tarn/Core/AtlasData.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Font/Font.h"

#include "Embedded/POIAtlasDefault.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using Tarn::Carto::POIAtlas;
using Tarn::Carto::POIStyle;

TEST(POIAtlasDefault, OnePerContextWith140IconsAndTheEtcFallback) {
    Tarn::Context a(nullptr, Tarn::Context::BACKEND_NOOP);
    Tarn::Context b(nullptr, Tarn::Context::BACKEND_NOOP);
    POIAtlas* atlas = POIAtlas::LoadDefault(&a);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(POIAtlas::LoadDefault(&a), atlas);
    EXPECT_EQ(a.getSharedData().size(), 1u);
    EXPECT_TRUE(atlas->isDefault());
    POIAtlas* other = POIAtlas::LoadDefault(&b);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, atlas);
    EXPECT_EQ(a.findFont("Carto::poi_vector_icon_default"), atlas->getVectorTexture());
    EXPECT_EQ(b.findFont("Carto::poi_map_icon_default"), other->getTexture());
    EXPECT_NE(atlas->getTexture(), other->getTexture());

    const std::vector<std::int32_t>& entries = atlas->getEntries();
    ASSERT_EQ(entries.size(), 140u);
    EXPECT_EQ(entries.front(), -450500);
    EXPECT_EQ(entries.back(), 452005);
    EXPECT_STREQ(atlas->getStyleName(133160), "NursingRoom");
    EXPECT_TRUE((std::set<std::int32_t>{-400506, 180402, 400506, 452004, 452005})
                        .count(atlas->getCode("Gate")));
    EXPECT_EQ(atlas->getCode("NoSuchIcon"), 0);
    EXPECT_NE(atlas->getTexture()->findGlyph(static_cast<std::uint32_t>(163001)), nullptr);

    const POIStyle* etc = atlas->getStyle(123);
    ASSERT_NE(etc, nullptr);
    EXPECT_EQ(etc->iconColor, POIStyle::Rgba(255, 255, 255, 255));
    EXPECT_EQ(etc->panelBackgroundColor, POIStyle::Rgba(160, 157, 152, 255));
    EXPECT_EQ(etc->panelOutlineColor, POIStyle::Rgba(255, 255, 255, 255));
    EXPECT_EQ(etc->panelOutlineThickness, 2.0f);
    EXPECT_EQ(etc->textColor, POIStyle::Rgba(48, 47, 46, 255));
    EXPECT_EQ(etc->textOutlineColor, POIStyle::Rgba(255, 255, 255, 255));
    EXPECT_EQ(etc->textOutlineThickness, 1.0f);
    EXPECT_EQ(atlas->getStyle(-450500), etc);
    EXPECT_EQ(POIAtlas::LoadDefault(nullptr), nullptr);
}

namespace {

using Tarn::AtlasData;

constexpr int kInkSide = 32;

/// A picture as 32 x 32 ink, row by row.
using Ink = std::vector<bool>;

/// The vector-icon page of the default atlas, decoded (top row first) with its glyphs.
struct VectorPage {
    AtlasData atlas;
    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0;

    bool read() {
        const auto bytes = Tarn::Embedded::POIAtlasDefault();
        if (!atlas.read(bytes.data(), bytes.size()) || atlas.images.empty()) return false;
        const AtlasData::Image& image = atlas.images[0];
        int channels = 0;
        stbi_uc* decoded = stbi_load_from_memory(image.data.data(), int(image.data.size()), &width,
                                                 &height, &channels, 4);
        if (decoded == nullptr) return false;
        AtlasData::FlipRows(decoded, std::size_t(width), std::size_t(height), 4);
        pixels.assign(decoded, decoded + std::size_t(width) * height * 4);
        stbi_image_free(decoded);
        return true;
    }

    /// The icon of a style code as ink: the median of the field's colour channels past the edge.
    Ink ink(std::int32_t code) const {
        for (const AtlasData::Glyph& g : atlas.variants[0].glyphs) {
            if (g.codepoint != std::uint32_t(code)) continue;
            const int x0 = int(g.imageBounds[0]), y0 = int(g.imageBounds[3]);
            const int w = int(g.imageBounds[2] - g.imageBounds[0]);
            const int h = int(g.imageBounds[1] - g.imageBounds[3]);
            Ink out(kInkSide * kInkSide);
            for (int y = 0; y < kInkSide; ++y) {
                for (int x = 0; x < kInkSide; ++x) {
                    const int px = x0 + (2 * x + 1) * w / (2 * kInkSide);
                    const int py = y0 + (2 * y + 1) * h / (2 * kInkSide);
                    const std::uint8_t* p = &pixels[(std::size_t(py) * width + px) * 4];
                    const int median =
                            std::max(std::min(p[0], p[1]), std::min(std::max(p[0], p[1]), p[2]));
                    out[std::size_t(y) * kInkSide + x] = median >= 128;
                }
            }
            return out;
        }
        return {};
    }
};

/// The placeholder shape an earlier atlas drew for the category, as ink.
Ink PlaceholderInk(const char* file) {
    Tarn::Carto::SvgShape shape;
    EXPECT_TRUE(shape.load(std::string(TESSARY_TEST_DATA_DIR) + "/carto/poi_placeholders/" + file));
    const auto coverage =
            shape.coverage(kInkSide, kInkSide, kInkSide / shape.viewWidth(), 0.0, 0.0);
    Ink out(coverage.size());
    for (std::size_t i = 0; i < coverage.size(); ++i) out[i] = coverage[i] >= 128;
    return out;
}

int Differing(const Ink& a, const Ink& b) {
    int n = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
}

int Count(const Ink& a) { return int(std::count(a.begin(), a.end(), true)); }

} // namespace

TEST(POIAtlasDefault, RoundTripsThroughTheContainerFormat) {
    const auto bytes = Tarn::Embedded::POIAtlasDefault();
    AtlasData first;
    ASSERT_TRUE(first.read(bytes.data(), bytes.size()));
    const std::vector<std::uint8_t> written = first.write();
    AtlasData second;
    ASSERT_TRUE(second.read(written.data(), written.size()));
    EXPECT_EQ(second.write(), written);
    ASSERT_EQ(second.variants.size(), 2u);
    ASSERT_EQ(second.images.size(), 2u);
    for (std::size_t v = 0; v < 2; ++v) {
        SCOPED_TRACE(v);
        ASSERT_EQ(second.variants[v].glyphs.size(), first.variants[v].glyphs.size());
        EXPECT_EQ(second.variants[v].glyphs.size(), 140u);
        for (std::size_t g = 0; g < first.variants[v].glyphs.size(); ++g) {
            const AtlasData::Glyph& a = first.variants[v].glyphs[g];
            const AtlasData::Glyph& b = second.variants[v].glyphs[g];
            EXPECT_EQ(a.codepoint, b.codepoint);
            EXPECT_EQ(std::memcmp(a.imageBounds, b.imageBounds, sizeof a.imageBounds), 0);
        }
        EXPECT_EQ(second.images[v].data, first.images[v].data);
    }
    EXPECT_EQ(second.appendices.size(), first.appendices.size());
}

TEST(POIAtlasDefault, KnownCategoriesShowTheirOwnPictures) {
    VectorPage page;
    ASSERT_TRUE(page.read());
    struct Known {
        const char* name;
        std::int32_t code;
        const char* placeholder;
    };
    const Known known[] = {{"Restaurant", 110100, "Restaurant_110100.svg"},
                           {"Hospital", 140100, "Hospital_140100.svg"},
                           {"Bank", 70100, "Bank_70100.svg"}};
    std::vector<Ink> drawn;
    for (const Known& k : known) {
        SCOPED_TRACE(k.name);
        const Ink ink = page.ink(k.code);
        ASSERT_EQ(ink.size(), std::size_t(kInkSide * kInkSide));
        // A picture: neither empty nor a filled cell.
        EXPECT_GT(Count(ink), kInkSide * kInkSide / 20);
        EXPECT_LT(Count(ink), kInkSide * kInkSide * 3 / 4);
        // Not the placeholder shape of the category.
        EXPECT_GT(Differing(ink, PlaceholderInk(k.placeholder)), kInkSide * kInkSide / 10);
        drawn.push_back(ink);
    }
    for (std::size_t a = 0; a < drawn.size(); ++a) {
        for (std::size_t b = a + 1; b < drawn.size(); ++b) {
            EXPECT_GT(Differing(drawn[a], drawn[b]), kInkSide * kInkSide / 20)
                    << known[a].name << " and " << known[b].name;
        }
    }
}
