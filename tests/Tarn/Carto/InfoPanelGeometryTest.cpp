// Info-panel geometry without an engine: the style table rows, the nine-slice frames and the
// text layout over a small atlas font of known metrics.
#include "Tarn/Carto/InfoPanel.h"
#include "Tarn/Carto/InfoPanelStyle.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Font/Font.h"
#include "Tarn/Font/FontFace.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

using Tarn::Carto::InfoPanel;
using Tarn::Carto::InfoPanelIndices;
using Tarn::Carto::InfoPanelStyle;
using Tarn::Carto::InfoPanelVertices;

namespace {

TEST(InfoPanelStyles, BuiltInRowsWithTheirDefaults) {
    Tarn::Context context(nullptr, Tarn::Context::BACKEND_NOOP);
    InfoPanel::LoadStyles(context);
    const auto& styles = InfoPanel::Styles();
    for (int type = 200; type <= 207; ++type)
        EXPECT_EQ(styles.count(std::uint8_t(type)), 1u) << type;

    struct Row {
        int type;
        float width, maxWidth, maxHeight, top, bottom;
        int texts, images;
        float fontSize;
        const char* toImage;
        const char* alignV;
        bool backface;
        const char* anchorH;
        const char* anchorV;
    };
    const Row rows[] = {
            {200, 1.5f, 1.5f, 1.5f, 0.0f, 0.12f, 1, 0, 0.17f, "none", "middle", false, "center",
             "middle"},
            {201, 0.26f, 1.5f, 0.85f, 0.084f, 0.084f, 1, 0, 0.079f, "none", "middle", false,
             "center", "middle"},
            {202, 0.7f, 1.5f, 0.485f, 0.19665f, 0.19665f, 1, 0, 0.079f, "none", "top", true,
             "center", "middle"},
            {203, 0.74f, 1.5f, 1.3f, 0.095f, 0.339f, 1, 0, 0.079f, "none", "top", true, "right",
             "bottom"},
            {204, 0.74f, 1.5f, 1.3f, 0.095f, 0.339f, 1, 0, 0.079f, "none", "top", false, "center",
             "bottom"},
            // No font keys: the defaults, which no text slot of the type ever takes.
            {205, 1.5f, 1.5f, 1.7f, 0.1f, 0.1f, 0, 1, 0.1f, "none", "top", false, "center",
             "middle"},
            {206, 1.5f, 1.5f, 1.7f, 0.1f, 0.1f, 1, 1, 0.079f, "top", "top", false, "center",
             "middle"},
            {207, 1.5f, 2.35f, 1.2f, 0.1f, 0.1f, 1, 1, 0.079f, "right", "top", false, "center",
             "middle"},
    };
    for (const Row& row : rows) {
        const InfoPanelStyle& s = styles.at(std::uint8_t(row.type));
        EXPECT_FLOAT_EQ(s.size[0], row.width) << row.type;
        EXPECT_FLOAT_EQ(s.sizeMax[0], row.maxWidth) << row.type;
        EXPECT_FLOAT_EQ(s.sizeMax[1], row.maxHeight) << row.type;
        EXPECT_FLOAT_EQ(s.border[0], row.top) << row.type;
        EXPECT_FLOAT_EQ(s.border[2], row.bottom) << row.type;
        EXPECT_EQ(s.textCount, row.texts) << row.type;
        EXPECT_EQ(s.imageCount, row.images) << row.type;
        EXPECT_FLOAT_EQ(s.fontSize, row.fontSize) << row.type;
        EXPECT_EQ(s.textToImage, row.toImage) << row.type;
        EXPECT_EQ(s.textAlignV, row.alignV) << row.type;
        EXPECT_EQ(s.drawBackface, row.backface) << row.type;
        EXPECT_EQ(s.anchorH, row.anchorH) << row.type;
        EXPECT_EQ(s.anchorV, row.anchorV) << row.type;
    }
    EXPECT_FLOAT_EQ(styles.at(200).fontColor[0], 0.408f);
    EXPECT_EQ(styles.at(205).textAlignH, "center");
}

TEST(InfoPanelStyles, RepeatedRowsAreIgnoredAndBadRowsThrowAfterTheGoodOnes) {
    Tarn::Context context(nullptr, Tarn::Context::BACKEND_NOOP);
    InfoPanel::LoadStyles(context);
    // Type 456 is 200 in its low byte: the built-in row stays.
    InfoPanel::ReadStyles(
            R"({"styles":[{"type":456,"size":[9,9],"border":[0,0,0,0],"autoRotateMode":"none"},
        {"type":99,"size":[2,1],"border":[0,0,0,0],"autoRotateMode":"none"}]})");
    EXPECT_FLOAT_EQ(InfoPanel::Styles().at(200).size[0], 1.5f);
    EXPECT_FLOAT_EQ(InfoPanel::Styles().at(99).size[0], 2.0f);

    struct Bad {
        const char* row;
        int id;
    };
    const Bad bad[] = {
            {R"({"type":"x","size":[1,1],"border":[0,0,0,0],"autoRotateMode":"none"})", 302},
            {R"({"type":98,"size":1,"border":[0,0,0,0],"autoRotateMode":"none"})", 305},
            {R"({"type":98,"size":[1,1],"border":[0,0,0,0]})", 302}, // no autoRotateMode
            {R"({"type":98,"size":[1,1],"border":[0,0,0,0],"autoRotateMode":"none","textAlignH":3})",
             302},
    };
    for (const Bad& b : bad) {
        const std::string text =
                std::string(R"({"styles":[{"type":97,"size":[1,1],"border":[0,0,0,0],)") +
                R"("autoRotateMode":"none"},)" + b.row + "]}";
        try {
            InfoPanel::ReadStyles(text);
            ADD_FAILURE() << "accepted " << b.row;
        } catch (const nlohmann::json::type_error& e) {
            EXPECT_EQ(e.id, b.id) << b.row;
        }
        EXPECT_EQ(InfoPanel::Styles().count(97), 1u); // the row before the bad one stays
        EXPECT_EQ(InfoPanel::Styles().count(98), 0u);
    }
}

TEST(InfoPanelNineSlice, VertexAndIndexLayoutsPerType) {
    struct Case {
        int type;
        std::uint32_t vertices, indices;
    };
    const Case cases[] = {{201, 16, 54}, {205, 16, 54}, {206, 16, 54}, {207, 16, 54}, {202, 8, 18},
                          {203, 16, 54}, {204, 20, 66}, {200, 4, 6},   {210, 4, 6}};
    for (const Case& c : cases) {
        InfoPanelVertices v;
        InfoPanelIndices i;
        std::uint32_t nv = 0, ni = 0;
        InfoPanel::buildNineSlice(c.type, 1.0f, 0.5f, v, i, 8, nv, ni);
        EXPECT_EQ(nv, c.vertices) << c.type;
        EXPECT_EQ(ni, c.indices) << c.type;
        ASSERT_EQ(v.count, nv);
        for (const auto& vertex : v) {
            EXPECT_GE(vertex.x, -0.5f) << c.type;
            EXPECT_LE(vertex.x, 0.5f) << c.type;
            EXPECT_EQ(vertex.z, 0.0f);
        }
        // Every index refers to a vertex of this frame, after the base vertex.
        for (std::uint32_t index : i) {
            EXPECT_GE(index, 8u) << c.type;
            EXPECT_LT(index, 8u + nv) << c.type;
        }
        if (c.type == 201) {
            EXPECT_EQ(i[0], 8u);
            EXPECT_EQ(i.back(), 23u);
        }
    }
}

TEST(InfoPanelNineSlice, ArrowCapsKeepThePictureAspect) {
    struct Case {
        float w, h, leftCap, rightCap;
    };
    // k = 3.047619 / (w / h) below the picture's aspect, else 1.
    const Case cases[] = {{0.7f, 0.485f, 0.05625f * 2.1116f, 0.15f * 2.1116f},
                          {2.0f, 0.5f, 0.05625f, 0.15f}};
    for (const Case& c : cases) {
        InfoPanelVertices v;
        InfoPanelIndices i;
        std::uint32_t nv = 0, ni = 0;
        InfoPanel::buildNineSlice(202, c.w, c.h, v, i, 0, nv, ni);
        EXPECT_NEAR(v[1].x - v[0].x, c.leftCap, 1e-4f);
        EXPECT_NEAR(v[3].x - v[2].x, c.rightCap, 1e-4f);
        EXPECT_FLOAT_EQ(v[1].u, 0.087890625f);
        EXPECT_FLOAT_EQ(v[2].u, 0.765625f);
        EXPECT_FLOAT_EQ(v[4].y, c.h / 2.0f); // the top row
    }
}

TEST(InfoPanelNineSlice, SpeechBubbleTailOnlyInTheBottomBand) {
    InfoPanelVertices v;
    InfoPanelIndices i;
    std::uint32_t nv = 0, ni = 0;
    InfoPanel::buildNineSlice(204, 1.0f, 1.0f, v, i, 0, nv, ni);
    // Rows 0 and 1 hold the tail columns at +-0.0321875; rows 2 and 3 do not.
    EXPECT_FLOAT_EQ(v[2].x, -0.0321875f);
    EXPECT_FLOAT_EQ(v[9].x, 0.0321875f);
    EXPECT_FLOAT_EQ(v[14].x, 0.5f - 0.0321875f);
    EXPECT_FLOAT_EQ(v[14].y, 0.5f - 0.04125f);
    const std::uint32_t middle[12] = {7, 10, 13, 13, 10, 14, 10, 11, 14, 14, 11, 15};
    for (int k = 0; k < 12; ++k) EXPECT_EQ(i[36 + k], middle[k]) << k;
}

// Layouts over the sample atlas font: size 16, ascender 14.4, descender -4, line height 19.2;
// 'A' and 'B' advance 9.6 with plane bounds 0..8 by 0..11.2. At font size 0.16 m the scale is
// 0.01 m per unit and the letter spacing -0.75 units (a quarter of round(0.2 * 16)).
class InfoPanelTextLayout : public ::testing::Test {
protected:
    void SetUp() override {
        std::ifstream in(std::string(TESSARY_TEST_DATA_DIR) + "/fonts/sample.atlas",
                         std::ios::binary);
        mBytes.assign(std::istreambuf_iterator<char>(in), {});
        Tarn::FontFaceDesc d;
        mFont = mContext.getOrCreateFont(mBytes.data(), mBytes.size(), "panel-layout", d);
        ASSERT_NE(mFont, nullptr);
        mFont->prepare();
    }

    // Lays the text out; returns the vertices appended.
    InfoPanelVertices lay(const std::string& text, float box[2], const float image[2] = kNoImage,
                          std::uint8_t alignH = 0, std::uint8_t alignV = 0,
                          const float border[4] = kNoBorder, std::uint8_t placement = 4) {
        InfoPanelVertices v;
        InfoPanelIndices i;
        std::uint32_t nv = 0, ni = 0;
        InfoPanel::layoutText(*mFont, v, i, nv, ni, 0.16f, 0.0f, -0.25f, 0.01f, border, box, image,
                              placement, alignH, alignV, text.data(), text.size());
        EXPECT_EQ(nv, v.count);
        EXPECT_EQ(ni, nv / 4 * 6);
        return v;
    }

    // The distinct baselines (each glyph's first vertex) from the top.
    static std::vector<float> lines(const InfoPanelVertices& v) {
        std::set<float> ys;
        for (std::size_t g = 0; g < v.count; g += 4) ys.insert(v[g].y);
        return {ys.rbegin(), ys.rend()};
    }

    static constexpr float kNoImage[2] = {0.0f, 0.0f};
    static constexpr float kNoBorder[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    Tarn::Context mContext{nullptr, Tarn::Context::BACKEND_NOOP};
    std::vector<std::uint8_t> mBytes;
    Tarn::Font* mFont = nullptr;
};

TEST_F(InfoPanelTextLayout, HardWrapsAtTwentyCharactersAndAtLineFeeds) {
    struct Case {
        std::string text;
        std::size_t letters, replacements, lines;
    };
    const Case cases[] = {
            {std::string(45, 'A'), 45, 0, 3},
            {"AB\nBA", 4, 0, 2},
            {std::string(20, 'A') + "\nA", 21, 0, 2}, // a line feed after 20 characters wraps once
            {std::string("AB") + char(0x80) + "AB", 2, 0,
             1}, // a stray continuation byte ends the text
            {std::string(18, 'A') + "\xC3\x28" + "A", 19, 1,
             1}, // one bad sequence is one character
            {std::string(19, 'A') + "\xF0\x9F\x98\x80" + "A", 20, 1,
             2}, // four bytes, one character
            {"A\rB", 2, 0, 1},
    };
    // Characters that do not decode draw the replacement glyph, when the font has one.
    const std::size_t replacement = mFont->findGlyph(0xFFFD) ? 1 : 0;
    for (const Case& c : cases) {
        float box[2] = {0.0f, 0.0f};
        const InfoPanelVertices v = lay(c.text, box);
        EXPECT_EQ(v.count / 4, c.letters + c.replacements * replacement) << c.text;
        // The block is (lines - 1) line steps plus one line's height.
        EXPECT_NEAR(box[1], float(c.lines - 1) * 0.192f + 0.184f, 1e-5f) << c.text;
    }
    // Three lines of 20, 20 and 5 glyphs, one line step (0.192 m) apart.
    float box[2] = {0.0f, 0.0f};
    const InfoPanelVertices v = lay(std::string(45, 'A'), box);
    const std::vector<float> ys = lines(v);
    ASSERT_EQ(ys.size(), 3u);
    EXPECT_NEAR(ys[0] - ys[1], 0.192f, 1e-5f);
    EXPECT_NEAR(ys[1] - ys[2], 0.192f, 1e-5f);
    EXPECT_NEAR(box[0], 20 * (9.6f - 0.75f) * 0.01f, 1e-5f);
    EXPECT_NEAR(box[1], 2 * 0.192f + 0.144f + 0.04f, 1e-5f);
}

TEST_F(InfoPanelTextLayout, AlignsLinesAndBlockInsideTheBox) {
    const float width = (9.6f - 0.75f) * 0.01f; // one 'A'
    const float height = 0.144f + 0.04f;
    struct Case {
        std::uint8_t alignH, alignV;
        float left, bottom; // of the glyph's quad
    };
    // Box 2 x 1 centred on the origin: x shift -1, y shift +0.5; the glyph's quad starts at the
    // pen and sits on the baseline 0.144 below the block's top.
    const Case cases[] = {
            {0, 0, -1.0f, 0.5f - 0.144f},
            {1, 1, -width / 2.0f, 0.5f - (1.0f - height) / 2.0f - 0.144f},
            {2, 2, 1.0f - width, 0.5f - (1.0f - height) - 0.144f},
    };
    for (const Case& c : cases) {
        float box[2] = {2.0f, 1.0f};
        const InfoPanelVertices v = lay("A", box, kNoImage, c.alignH, c.alignV);
        ASSERT_EQ(v.count, 4u);
        EXPECT_NEAR(v[0].x, c.left, 1e-5f) << int(c.alignH);
        EXPECT_NEAR(v[0].y, c.bottom, 1e-5f) << int(c.alignV);
        EXPECT_FLOAT_EQ(v[0].z, 0.01f);
        EXPECT_FLOAT_EQ(box[0], 2.0f); // the text fits: the box keeps its size
        EXPECT_FLOAT_EQ(box[1], 1.0f);
    }
}

TEST_F(InfoPanelTextLayout, ImageSetsTheBoxAndPlacesTheTextBesideIt) {
    const float border[4] = {0.1f, 0.2f, 0.1f, 0.2f};
    const float image[2] = {1.0f, 0.5f};
    float box[2] = {3.0f, 3.0f};
    // With an image the box becomes exactly the block; placement 5 moves it right by
    // (image width + right) / 2.
    const InfoPanelVertices right = lay("A", box, image, 0, 0, border, 5);
    EXPECT_NEAR(box[0], (9.6f - 0.75f) * 0.01f, 1e-5f);
    EXPECT_NEAR(box[1], 0.184f, 1e-5f);
    EXPECT_NEAR(right[0].x, -box[0] / 2.0f + 0.6f, 1e-5f);
    // Placement 1 moves it up by (top + image height) / 2.
    float box2[2] = {3.0f, 3.0f};
    const InfoPanelVertices above = lay("A", box2, image, 0, 0, border, 1);
    EXPECT_NEAR(above[0].y, 0.184f / 2.0f + 0.3f - 0.144f, 1e-5f);
    // An empty text appends nothing; its block is one line high.
    float box3[2] = {0.0f, 0.0f};
    EXPECT_EQ(lay("", box3, image).count, 0u);
    EXPECT_FLOAT_EQ(box3[0], 0.0f);
    EXPECT_NEAR(box3[1], 0.184f, 1e-5f);
}

} // namespace
