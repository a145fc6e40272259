#include "Tarn/Carto/POIAtlas.h"

#include "Tarn/Carto/MapIconPacker.h"
#include "Tarn/Carto/SvgShape.h"
#include "Tarn/Core/AtlasData.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Font/Font.h"

#include "Embedded/POIAtlasDefault.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using Tarn::Carto::POIAtlas;
using Tarn::Carto::POIStyle;

/// How many icons the default atlas has.
std::size_t POIAtlasEntryCount() {
    Tarn::Context context(nullptr, Tarn::Context::BACKEND_NOOP);
    return POIAtlas::LoadDefault(&context)->getEntries().size();
}

TEST(POIAtlasDefault, OnePerContextWithTheStyleSetCategoriesAndTheEtcFallback) {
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

    // The built-in style set's 140 icons, and one per display code of a POI category whose preset
    // has a Maki picture.
    const std::vector<std::int32_t>& entries = atlas->getEntries();
    ASSERT_GT(entries.size(), 400u);
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end()));
    EXPECT_EQ(entries.front(), -450500);
    EXPECT_EQ(entries.back(), 452005);
    EXPECT_STREQ(atlas->getStyleName(133160), "NursingRoom");
    EXPECT_TRUE((std::set<std::int32_t>{-400506, 180402, 400506, 452004, 452005})
                        .count(atlas->getCode("Gate")));
    EXPECT_EQ(atlas->getCode("NoSuchIcon"), 0);
    // Categories show their preset's picture (tourism/information, maki-information; amenity/cafe,
    // maki-cafe, whose name the style set has already) in the style of the set's "Etc"; a code
    // the style set has keeps the set's icon (40100, the set's "Park").
    EXPECT_STREQ(atlas->getStyleName(40300), "Information");
    EXPECT_EQ(atlas->getCode("Information"), 40300);
    EXPECT_STREQ(atlas->getStyleName(10200), "Cafe10200");
    EXPECT_NE(atlas->getTexture()->findGlyph(static_cast<std::uint32_t>(40300)), nullptr);
    ASSERT_NE(atlas->getStyle(40300), nullptr);
    EXPECT_EQ(atlas->getStyle(40300)->panelBackgroundColor, POIStyle::Rgba(160, 157, 152, 255));
    EXPECT_STREQ(atlas->getStyleName(40100), "Park");
    // A category whose preset has no Maki picture keeps the fallback (emergency/defibrillator has
    // maki-defibrillator; shop/convenience has a Font Awesome picture only).
    EXPECT_TRUE(atlas->contains(-100035));
    EXPECT_FALSE(atlas->contains(20200));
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

/// A page of the default atlas (0 vector icons, 1 map icons), decoded (top row first) with its
/// glyphs.
struct Page {
    AtlasData atlas;
    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0;

    bool read(std::size_t index = 0) {
        const auto bytes = Tarn::Embedded::POIAtlasDefault();
        if (!atlas.read(bytes.data(), bytes.size()) || atlas.images.size() <= index) return false;
        const AtlasData::Image& image = atlas.images[index];
        int channels = 0;
        stbi_uc* decoded = stbi_load_from_memory(image.data.data(), int(image.data.size()), &width,
                                                 &height, &channels, 4);
        if (decoded == nullptr) return false;
        AtlasData::RowsTopFirst(image, decoded, std::size_t(width), std::size_t(height), 4);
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
        EXPECT_EQ(second.variants[v].glyphs.size(), POIAtlasEntryCount());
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
    Page page;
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

// Every map icon sits inside its badge: a cell of the map-icon page is the disc of its style
// (radius 32 - (t / 2 + 1) around the cell's middle, its outline t wide, 1 for 0) with the picture on
// it, so nothing shows beyond the outline; the picture alone, drawn from the source the atlas
// keeps as the packer draws map icons, stays inside the outline and is not a speck; and in the
// distance-field page every icon leaves its cell's edge outside the field's reach.
TEST(POIAtlasDefault, EveryPictureStaysInsideItsDiscAndClearOfTheCellEdge) {
    Page map, vector;
    ASSERT_TRUE(map.read(1));
    ASSERT_TRUE(vector.read(0));
    const AtlasData& atlas = map.atlas;
    ASSERT_EQ(atlas.variants.size(), 2u);
    const nlohmann::json styles = nlohmann::json::parse(atlas.metadata)["styles"];
    const auto thickness = [&](std::int32_t code) {
        for (const nlohmann::json& style : styles)
            if (style["code"].get<std::int32_t>() == code)
                return style["panelOutlineThickness"].get<double>();
        ADD_FAILURE() << "no style for " << code;
        return 0.0;
    };
    const auto distance = [](int x, int y, double centre) {
        return std::hypot(x + 0.5 - centre, y + 0.5 - centre);
    };
    std::vector<std::string> spilling, pictureOutside, speck, nearTheEdge;

    for (const AtlasData::Glyph& g : atlas.variants[1].glyphs) {
        const auto code = static_cast<std::int32_t>(g.codepoint);
        const int x0 = int(g.imageBounds[0]), y0 = int(g.imageBounds[3]);
        ASSERT_EQ(int(g.imageBounds[2]) - x0, 64);
        const double t = thickness(code), stroke = t > 0.0 ? t : 1.0;
        const double outer = 32.0 - (t * 0.5 + 1.0) + stroke * 0.5; // the outline's outer edge
        bool spills = false;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const std::uint8_t alpha =
                        map.pixels[(std::size_t(y0 + y) * map.width + x0 + x) * 4 + 3];
                // A pixel the outline's edge only touches may keep a trace of its coverage.
                spills = spills || (alpha > 0 && distance(x, y, 32.0) > outer + 1.0);
            }
        }
        if (spills) spilling.push_back(std::to_string(code));
    }

    for (const AtlasData::Appendix& appendix : atlas.appendices) {
        const std::size_t underscore = appendix.metadata.find('_');
        ASSERT_NE(underscore, std::string::npos);
        const std::int32_t code = std::stoi(appendix.metadata.substr(underscore + 1));
        const double t = thickness(code), stroke = t > 0.0 ? t : 1.0;
        const double inner = 32.0 - (t * 0.5 + 1.0) - stroke * 0.5;
        Tarn::ARFontGlyphImage picture;
        picture.data = const_cast<std::uint8_t*>(appendix.data.data());
        picture.size = appendix.data.size();
        picture.kind = Tarn::ARFontGlyphImage::SvgText;
        ASSERT_TRUE(Tarn::Carto::MapIconPacker::loadIcon(picture, 64, 20.0, false))
                << appendix.metadata;
        ASSERT_EQ(picture.width, 64);
        double farthest = 0.0;
        bool outside = false;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const std::uint8_t alpha = picture.data[(std::size_t(y) * 64 + x) * 4 + 3];
                if (alpha > 0) outside = outside || distance(x, y, 32.0) > inner;
                if (alpha >= 128) farthest = std::max(farthest, distance(x, y, 32.0));
            }
        }
        if (outside) pictureOutside.push_back(appendix.metadata);
        if (farthest < 16.0) speck.push_back(appendix.metadata);
    }

    const int reach = int(atlas.variants[0].distanceRange / 2); // texels of the field's reach
    for (const AtlasData::Glyph& g : atlas.variants[0].glyphs) {
        const int x0 = int(g.imageBounds[0]), y0 = int(g.imageBounds[3]);
        const int side = int(g.imageBounds[2]) - x0;
        ASSERT_EQ(side, 128);
        bool near = false;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                if (x > 0 && y > 0 && x < side - 1 && y < side - 1) continue; // the cell's edge
                const std::uint8_t distance =
                        vector.pixels[(std::size_t(y0 + y) * vector.width + x0 + x) * 4 + 3];
                near = near || distance > 0;
            }
        }
        if (near) nearTheEdge.push_back(std::to_string(static_cast<std::int32_t>(g.codepoint)));
    }
    EXPECT_GT(reach, 0);
    const auto list = [](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& n : names) text += " " + n;
        return text;
    };
    EXPECT_TRUE(spilling.empty()) << spilling.size()
                                  << " map icons show past their disc:" << list(spilling);
    EXPECT_TRUE(pictureOutside.empty())
            << pictureOutside.size()
            << " pictures reach past the disc's outline:" << list(pictureOutside);
    EXPECT_TRUE(speck.empty()) << speck.size() << " pictures are specks:" << list(speck);
    EXPECT_TRUE(nearTheEdge.empty())
            << nearTheEdge.size()
            << " distance-field icons reach their cell's edge:" << list(nearTheEdge);
}
