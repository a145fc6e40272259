#include "Tarn/Carto/POIAtlasBuilder.h"

#include "Tarn/Core/AtlasData.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Font/Font.h"
#include "Tarn/Font/FontFace.h"

#include <nlohmann/json.hpp>
#include <stb/stb_image.h>

#include <gtest/gtest.h>

#include "AtlasPageTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using Tarn::AtlasData;
using Tarn::Carto::POIAtlas;
using Tarn::Carto::POIStyle;
using Builder = Tarn::Carto::POIAtlas::Builder;

namespace {

// A small square in the middle of a 64 x 64 view box, so that the badge shows around it.
const std::string kDot =
        R"(<svg viewBox="0 0 64 64"><rect x="28" y="28" width="8" height="8"/></svg>)";
const std::string kRing =
        R"(<svg viewBox="0 0 64 64"><path d="M8 32 A24 24 0 1 0 56 32 A24 24 0 1 0 8 32 Z"/></svg>)";

class POIAtlasTest : public ::testing::Test {
protected:
    void SetUp() override {
        mDir = testing::TempDir() + "poi_atlas_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(mDir);
        std::filesystem::create_directories(mDir);
        mDot = write("dot.svg", kDot);
        mRing = write("ring.svg", kRing);
    }
    std::string write(const std::string& name, const std::string& content) {
        const std::string path = mDir + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    static std::vector<std::uint8_t> bytes(const std::string& path) {
        std::vector<std::uint8_t> out;
        Tarn::ReadWholeFile(path, out);
        return out;
    }
    // Three icons: the fallback "Etc", "Cafe" and "Exit_1" (a name with an underscore).
    Builder threeIcons() {
        Builder b;
        POIStyle etc = POIStyle::ElementDefaults();
        etc.panelBackgroundColor = POIStyle::Rgba(160, 157, 152, 255);
        POIStyle cafe = POIStyle::ElementDefaults();
        cafe.panelBackgroundColor = POIStyle::Rgba(200, 0, 0, 255);
        cafe.panelOutlineColor = POIStyle::Rgba(0, 0, 255, 255);
        cafe.iconColor = POIStyle::Rgba(0, 255, 0, 255);
        b.setVectorIconSize(128).setMapIconSize(64);
        b.addIcon("Etc", -450500, etc, mRing.c_str()).addIcon("Cafe", 110700, cafe, mDot.c_str());
        b.addIcon("Exit_1", 160601, etc, mRing.c_str());
        return b;
    }

    std::string mDir, mDot, mRing;
};

using TarnTest::DecodePage;

const AtlasData::Glyph* FindGlyph(const AtlasData::Variant& v, std::int32_t code) {
    for (const AtlasData::Glyph& g : v.glyphs) {
        if (static_cast<std::int32_t>(g.codepoint) == code) return &g;
    }
    return nullptr;
}

} // namespace

TEST_F(POIAtlasTest, BuildsBothPagesWithBadgesAppendicesAndStyles) {
    Builder b = threeIcons();
    EXPECT_TRUE(b.isModified());
    const AtlasData* atlas = b.build();
    ASSERT_NE(atlas, nullptr);
    ASSERT_EQ(atlas->variants.size(), 2u);
    ASSERT_EQ(atlas->images.size(), 2u);
    EXPECT_EQ(atlas->metadataFormat, 2u);
    for (int i = 0; i < 2; ++i) {
        const AtlasData::Variant& v = atlas->variants[std::size_t(i)];
        EXPECT_EQ(v.flags, 256u);
        EXPECT_EQ(v.codepointType, 14u);
        EXPECT_EQ(v.fontSize, i == 0 ? 128.0f : 64.0f);
        EXPECT_EQ(v.distanceRange, 20.0f);
        EXPECT_EQ(v.glyphs.size(), 3u);
    }
    EXPECT_EQ(atlas->images[0].imageType, 7u);
    EXPECT_EQ(atlas->images[1].imageType, 1u);
    EXPECT_EQ(atlas->images[1].width, 256u);
    ASSERT_EQ(atlas->appendices.size(), 3u);
    std::vector<std::string> names;
    for (const AtlasData::Appendix& a : atlas->appendices) names.push_back(a.metadata);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Cafe_110700", "Etc_-450500", "Exit_1_160601"}));
    Tarn::Carto::POIStyleTable styles;
    Tarn::Carto::LoadPOIStylesFromMemory(styles, atlas->metadata.data(), atlas->metadata.size());
    EXPECT_EQ(styles.at(110700).iconColor, POIStyle::Rgba(0, 255, 0, 255));
    EXPECT_NE(atlas->metadata.find("\"name\":\"Exit_1\""), std::string::npos);

    // The map icon of "Cafe": a red disc of radius 30 around (32, 32) with a blue 2-pixel edge,
    // the dot tinted green in the middle, transparent corners.
    const AtlasData::Glyph* g = FindGlyph(atlas->variants[1], 110700);
    ASSERT_NE(g, nullptr);
    const auto page = DecodePage(atlas->images[1]);
    const int x = int(g->imageBounds[0]), y = int(g->imageBounds[3]);
    const auto near = [](const std::uint8_t* p, int r, int gr, int bl, int a) {
        return std::abs(p[0] - r) <= 8 && std::abs(p[1] - gr) <= 8 && std::abs(p[2] - bl) <= 8 &&
               std::abs(p[3] - a) <= 8;
    };
    EXPECT_TRUE(near(page.at(x + 32, y + 32), 0, 255, 0, 255));
    EXPECT_TRUE(near(page.at(x + 32 + 20, y + 32), 200, 0, 0, 255));
    EXPECT_TRUE(near(page.at(x + 32 + 30, y + 32), 0, 0, 255, 255));
    EXPECT_EQ(page.at(x + 1, y + 1)[3], 0);

    // The vector icon of the ring: inside above the middle value, outside below.
    const AtlasData::Glyph* v = FindGlyph(atlas->variants[0], -450500);
    ASSERT_NE(v, nullptr);
    const auto field = DecodePage(atlas->images[0]);
    EXPECT_GT(field.at(int(v->imageBounds[0]) + 64, int(v->imageBounds[3]) + 64)[0], 200);
    EXPECT_LT(field.at(int(v->imageBounds[0]) + 4, int(v->imageBounds[3]) + 4)[0], 60);
}

TEST_F(POIAtlasTest, SavesLoadsCleanAndWritesTheSameBytes) {
    Builder b = threeIcons();
    const std::string path = mDir + "/poi.atlas";
    ASSERT_TRUE(b.save(path.c_str()));
    const std::vector<std::uint8_t> saved = bytes(path);
    auto parsed = Tarn::ReadAtlasData(saved.data(), saved.size());
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(bytes(path + ".0.png"), parsed->images[0].data);
    EXPECT_EQ(bytes(path + ".1.png"), parsed->images[1].data);
    const std::vector<std::uint8_t> style = bytes(path + ".style.json");
    EXPECT_EQ(std::string(style.begin(), style.end()), parsed->metadata);

    Builder loaded;
    ASSERT_TRUE(loaded.loadAtlasFile(path.c_str()));
    EXPECT_FALSE(loaded.isModified());
    EXPECT_EQ(loaded.vectorIconSize(), 128);
    EXPECT_EQ(loaded.mapIconSize(), 64);
    loaded.setVectorIconSize(128); // the same value: still clean
    EXPECT_FALSE(loaded.isModified());
    std::vector<std::int32_t> codes;
    loaded.getCodes(codes);
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<std::int32_t>{-450500, 110700, 160601}));
    const std::string again = mDir + "/again.atlas";
    ASSERT_TRUE(loaded.save(again.c_str()));
    EXPECT_EQ(bytes(again), saved);

    // Loading into a builder that held an atlas regenerates from the stored sources.
    ASSERT_TRUE(loaded.loadAtlasMemory(saved.data(), saved.size()));
    EXPECT_TRUE(loaded.isModified());
    std::filesystem::remove(mDot);
    std::filesystem::remove(mRing);
    const AtlasData* rebuilt = loaded.build();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->variants[0].glyphs.size(), 3u);
    EXPECT_EQ(rebuilt->variants[1].glyphs.size(), 3u);

    // A builder moved from keeps no atlas; the one moved to has it.
    Builder moved = std::move(loaded);
    EXPECT_NE(moved.build(), nullptr);
}

TEST_F(POIAtlasTest, RefusesWhatIsNoPOIAtlasAndStaysUsable) {
    Builder b = threeIcons();
    const AtlasData built = *b.build();
    const auto variant = [&](auto change) {
        AtlasData copy = built;
        change(copy);
        return copy.write();
    };
    const std::vector<std::vector<std::uint8_t>> broken = {
            {1, 2, 3},
            variant([](AtlasData& a) { a.variants.pop_back(); }),
            variant([](AtlasData& a) { a.images.pop_back(); }),
            variant([](AtlasData& a) { a.metadata = "{not json"; }),
            variant([](AtlasData& a) { a.metadata = R"({"styles":[{"code":"1","name":"A"}]})"; }),
            variant([](AtlasData& a) { a.metadata = R"({"styles":[{"code":1,"name":2}]})"; }),
            variant([](AtlasData& a) { a.appendices[0].metadata = "Cafe_xyz"; }),
            variant([](AtlasData& a) { a.appendices[0].metadata = "Cafe_99999999999"; }),
    };
    Builder target;
    ASSERT_TRUE(target.loadAtlasMemory(built.write().data(), built.write().size()));
    for (std::size_t i = 0; i < broken.size(); ++i) {
        EXPECT_FALSE(target.loadAtlasMemory(broken[i].data(), broken[i].size())) << i;
        EXPECT_FALSE(target.isModified()) << i;
    }
    EXPECT_FALSE(target.loadAtlasFile((mDir + "/none.atlas").c_str()));
    std::vector<std::int32_t> codes;
    target.getCodes(codes);
    EXPECT_EQ(codes.size(), 3u);

    // An appendix without a style or without an underscore is dropped; a style without an
    // appendix gets an empty one.
    AtlasData odd = built;
    odd.appendices.push_back({"Lost_42", {1}});
    odd.appendices.push_back({"nounderscore", {1}});
    odd.appendices.erase(odd.appendices.begin());
    const std::vector<std::uint8_t> oddBytes = odd.write();
    Builder fresh;
    ASSERT_TRUE(fresh.loadAtlasMemory(oddBytes.data(), oddBytes.size()));
    const AtlasData* kept = fresh.build();
    ASSERT_EQ(kept->appendices.size(), 3u);
    EXPECT_TRUE(kept->appendices[2].data.empty());
    for (const AtlasData::Appendix& a : kept->appendices) EXPECT_NE(a.metadata, "Lost_42");
}

TEST_F(POIAtlasTest, RuntimeAtlasRegistersFontsAndAnswersLookups) {
    Tarn::Context context(nullptr, Tarn::Context::BACKEND_NOOP);
    Builder b = threeIcons();
    POIStyle other = POIStyle::ElementDefaults();
    b.addIcon("Cafe", 111100, other, mDot.c_str()); // a second code of one name
    {
        auto atlas = b.createAtlas(&context, "city");
        ASSERT_NE(atlas, nullptr);
        EXPECT_FALSE(atlas->isDefault());
        EXPECT_EQ(atlas->getEntries(),
                  (std::vector<std::int32_t>{-450500, 110700, 111100, 160601}));
        EXPECT_EQ(context.findFont("Carto::poi_vector_icon_city"), atlas->getVectorTexture());
        EXPECT_EQ(context.findFont("Carto::poi_map_icon_city"), atlas->getTexture());
        ASSERT_NE(atlas->getTexture(), nullptr);
        EXPECT_NE(atlas->getTexture()->findGlyph(static_cast<std::uint32_t>(110700)), nullptr);
        EXPECT_EQ(atlas->getTexture()->glyphs().size(), 4u);
        EXPECT_EQ(atlas->getVectorTexture()->glyphs().size(), 4u);
        EXPECT_EQ(atlas->getVectorTexture()->glyphs().count(160601), 1u);
        EXPECT_STREQ(atlas->getStyleName(160601), "Exit_1");
        EXPECT_EQ(atlas->getStyleName(5), nullptr);
        EXPECT_EQ(atlas->getCode("Exit_1"), 160601);
        EXPECT_EQ(atlas->getCode("Nothing"), 0);
        const std::int32_t cafe = atlas->getCode("Cafe");
        EXPECT_TRUE(cafe == 110700 || cafe == 111100);
        EXPECT_TRUE(atlas->contains(-450500));
        EXPECT_FALSE(atlas->contains(0));
        ASSERT_NE(atlas->getStyle(110700), nullptr);
        EXPECT_EQ(atlas->getStyle(110700)->iconColor, POIStyle::Rgba(0, 255, 0, 255));
        EXPECT_EQ(atlas->getStyle(777)->panelBackgroundColor,
                  POIStyle::Rgba(160, 157, 152, 255)); // "Etc"
    }
    EXPECT_EQ(context.findFont("Carto::poi_vector_icon_city"), nullptr);
    EXPECT_EQ(context.findFont("Carto::poi_map_icon_city"), nullptr);

    // Names are cut so that the font name keeps 63 bytes.
    const std::string longName(60, 'n');
    auto cut = b.createAtlas(&context, longName.c_str());
    ASSERT_NE(cut, nullptr);
    EXPECT_NE(context.findFont("Carto::poi_vector_icon_" + longName.substr(0, 40)), nullptr);
    EXPECT_NE(context.findFont("Carto::poi_map_icon_" + longName.substr(0, 43)), nullptr);
}

namespace {

// Reads variant 0 of a container as the canvas's prebuilt atlas fonts do: the decoded page and
// each glyph's texture rows. rowAt(g, f) is the page row a fraction f down from the glyph's top.
struct FontPage {
    Tarn::FontAtlasPage page;
    Tarn::GlyphTable glyphs;
    explicit FontPage(const std::vector<std::uint8_t>& container) {
        Tarn::FontFaceDesc desc;
        desc.data = container.data();
        desc.dataSize = container.size();
        Tarn::FontFaceMetrics metrics;
        std::unique_ptr<Tarn::FontFace> face(Tarn::FontFace::create(2, true));
        Tarn::KerningTable kerning;
        std::vector<Tarn::FontAtlasPage> pages;
        if (face->load(metrics, desc, 0)) face->buildAtlas(glyphs, kerning, pages);
        if (!pages.empty()) page = pages[0];
    }
    ~FontPage() { std::free(page.pixels); }
    int rowAt(const Tarn::GlyphMesh& g, float f) const {
        return int((g.vTop + (g.vBottom - g.vTop) * f) * float(page.height));
    }
    const std::uint8_t* pixel(int x, int y) const {
        return page.pixels + (std::size_t(y) * page.width + x) * std::size_t(page.channels);
    }
};

} // namespace

TEST_F(POIAtlasTest, PagesLieTheWayTheContainerFormatStoresThem) {
    // The format's sample: a PNG whose green grows down its rows (60 a row) and glyph boxes
    // counted up from its bottom. A glyph's top must show the stored image's upper rows.
    const FontPage sample(bytes(std::string(TESSARY_TEST_DATA_DIR) + "/fonts/sample.atlas"));
    ASSERT_NE(sample.page.pixels, nullptr);
    const Tarn::GlyphMesh& a = sample.glyphs.at(65);
    EXPECT_EQ(sample.pixel(1, sample.rowAt(a, 0.25f))[1], 60) << "the stored image's second row";
    EXPECT_EQ(sample.pixel(1, sample.rowAt(a, 0.75f))[1], 120) << "the stored image's third row";

    // Ours, written and read back the same way: an icon inked in its upper half only.
    const std::string upper =
            write("upper.svg",
                  R"(<svg viewBox="0 0 64 64"><rect x="0" y="0" width="64" height="32"/></svg>)");
    Builder b;
    b.setVectorIconSize(128).setMapIconSize(64).addIcon("Upper", 7, POIStyle::ElementDefaults(),
                                                        upper.c_str());
    const AtlasData* atlas = b.build();
    ASSERT_NE(atlas, nullptr);
    const FontPage ours(atlas->write());
    ASSERT_NE(ours.page.pixels, nullptr);
    const Tarn::GlyphMesh& g = ours.glyphs.at(7);
    const int x = int((g.uLeft + g.uRight) * 0.5f * float(ours.page.width));
    EXPECT_GT(ours.pixel(x, ours.rowAt(g, 0.25f))[3], 200) << "ink at the glyph's top";
    EXPECT_LT(ours.pixel(x, ours.rowAt(g, 0.75f))[3], 60) << "none at its bottom";

    // In the stored PNG itself the icon stands upright, as any viewer shows it: its inked
    // rows lie in the upper part of its box, the box counting rows down from the PNG's top.
    int w = 0, h = 0, n = 0;
    stbi_uc* png = stbi_load_from_memory(atlas->images[0].data.data(),
                                         int(atlas->images[0].data.size()), &w, &h, &n, 4);
    ASSERT_NE(png, nullptr);
    const AtlasData::Glyph* stored = FindGlyph(atlas->variants[0], 7);
    ASSERT_NE(stored, nullptr);
    const int top = int(stored->imageBounds[3]), bottom = int(stored->imageBounds[1]); // PNG rows
    EXPECT_GT(png[(std::size_t(top + 8) * w + x) * 4 + 3], 200);
    EXPECT_LT(png[(std::size_t(bottom - 8) * w + x) * 4 + 3], 60);
    stbi_image_free(png);

    // An atlas written before pages were stored top row first (each page's last row first, no
    // row order marker) reads as the same page.
    AtlasData earlier = *atlas;
    for (AtlasData::Image& image : earlier.images) {
        const TarnTest::AtlasPage decoded = DecodePage(image);
        std::vector<std::uint8_t> rows = decoded.rgba;
        AtlasData::FlipRows(rows.data(), std::size_t(decoded.width), std::size_t(decoded.height),
                            4);
        image.data = AtlasData::EncodePage(rows.data(), std::size_t(decoded.width),
                                           std::size_t(decoded.height), 4);
        // Its marker taken out: the text chunk right after the header chunk.
        const std::size_t at = 8 + 25, length = 12 + 18;
        ASSERT_EQ(std::string(image.data.begin() + at + 4, image.data.begin() + at + 8), "tEXt");
        image.data.erase(image.data.begin() + at, image.data.begin() + at + length);
        ASSERT_FALSE(AtlasData::StoresRowsTopDown(image));
    }
    const FontPage old(earlier.write());
    ASSERT_NE(old.page.pixels, nullptr);
    ASSERT_EQ(old.page.byteSize, ours.page.byteSize);
    EXPECT_EQ(std::memcmp(old.page.pixels, ours.page.pixels, old.page.byteSize), 0);
}
