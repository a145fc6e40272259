// POI atlases generated from a POI style file and the SVG icons beside it.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "Carto/AtlasPageTestSupport.h"
#include "Tarn/Carto/POIAtlas.h"
#include "Tarn/Carto/POIAtlasBuilder.h"
#include "Tarn/Core/AtlasData.h"
#include "Tarn/Studio/IntegrationUI/ARAtlas/PopupPOIAtlasGenerator.h"
#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

namespace fs = std::filesystem;

// A square from 8 to 56 in a 64 unit view box, for the tests where an icon only has to be
// drawable.
const std::string kIcon =
        R"(<svg viewBox="0 0 64 64"><rect x="8" y="8" width="48" height="48"/></svg>)";

// Each test writes its style file and icons into a folder of its own, removed afterwards.
class PopupPOIAtlasGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the unique name over the six X characters, so it needs a writable buffer
        // that lives on after the call.
        std::string pattern = (fs::temp_directory_path() / "tarn-poi-atlas-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // Set only once the folder exists: after a failed mkdtemp it stays empty, and TearDown
        // then removes nothing.
        folder = pattern;
    }
    void TearDown() override {
        // The overload with an error code reports a failed removal here rather than throwing out
        // of TearDown.
        std::error_code error;
        if (!folder.empty()) fs::remove_all(folder, error);
    }
    static void WriteBytes(const fs::path& path, const std::string& bytes) {
        // The temporary stream is closed at the end of the statement, so the bytes are in the file
        // before the generator reads it.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    fs::path folder;
};

// The code is the number after the underscore, with leading blanks and a sign allowed and whatever
// follows the digits ignored: "Shop_ +42x" gives 42. 99999999999 is past the 32-bit maximum of
// 2147483647 and is refused, not cut down.
TEST_F(PopupPOIAtlasGeneratorTest, IconFileNamesGiveNameAndCode) {
    const struct {
        const char* stem;
        bool parsed;
        const char* name;
        std::int32_t code;
    } cases[] = {
            {"Cafe_110700", true, "Cafe", 110700},
            {"Gate_-400506", true, "Gate", -400506},
            {"Cafe_110700_v2", true, "Cafe", 110700},
            {"Shop_ +42x", true, "Shop", 42},
            {"Logo", false, "", 0},
            // Not read as code 0, which a style set may well hold.
            {"Shop_abc", false, "", 0},
            {"Shop_", false, "", 0},
            {"Huge_99999999999", false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        std::string name;
        // No case expects 7, so a parse that reports success without setting the code is noticed.
        std::int32_t code = 7;
        ASSERT_EQ(ParseIconFileName(c.stem, name, code), c.parsed);
        if (!c.parsed) continue;
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(code, c.code);
    }
}

// Of the six files only two reach the atlas. Logo and Shop_abc have no code, Bus has a code
// without a style, and Upper is not even listed because of its upper-case extension. The style
// with code 0 would expose an unreadable code taken as 0.
TEST_F(PopupPOIAtlasGeneratorTest, GeneratesTheAtlasOfTheIconsWithAStyle) {
    WriteBytes(folder / "styles.json", R"({"styles":[
        {"code": 110700, "name": "Cafe"}, {"code": -400506, "name": "Gate"},
        {"code": 0, "name": "Zero"}]})");
    for (const char* file : {"Cafe_110700.svg", "Gate_-400506.svg", "Logo.svg", "Shop_abc.svg",
                             "Bus_123.svg", "Upper_110700.SVG"}) {
        WriteBytes(folder / file, kIcon);
    }
    PopupPOIAtlasGenerator box;
    box.SetStylePath(folder / "styles.json");
    std::vector<std::string> listed;
    for (const fs::path& path : box.svgPaths) listed.push_back(path.filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"Bus_123.svg", "Cafe_110700.svg",
                                                "Gate_-400506.svg", "Logo.svg", "Shop_abc.svg"}));
    EXPECT_TRUE(box.isConfirmEnabled());

    // The cancelled run has to come first: after a confirmed one the atlas would exist and its
    // absence could not be checked.
    EXPECT_FALSE(GeneratePOIAtlas(box, ConfirmBoxDelegatorBase::Cancelled));
    EXPECT_FALSE(fs::exists(folder / "poi.atlas"));
    ASSERT_TRUE(GeneratePOIAtlas(box, ConfirmBoxDelegatorBase::Confirmed));
    for (const char* file :
         {"poi.atlas", "poi.atlas.0.png", "poi.atlas.1.png", "poi.atlas.style.json"}) {
        EXPECT_TRUE(fs::exists(folder / file)) << file;
    }
    // Reading the saved file back shows which entries were really written: -400506 and 110700, the
    // codes that have both an icon and a style.
    Carto::POIAtlas::Builder reader;
    ASSERT_TRUE(reader.loadAtlasFile((folder / "poi.atlas").string().c_str()));
    std::vector<std::int32_t> codes;
    reader.getCodes(codes);
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<std::int32_t>{-400506, 110700}));
}

// A picture drawn to the edges of its view box is set into its badge as the default atlas's
// pictures are: the map icon keeps its disc, nothing past the disc's outline (it was a plain
// square covering its whole cell).
TEST_F(PopupPOIAtlasGeneratorTest, AnEdgeToEdgePictureKeepsItsBadgesDisc) {
    WriteBytes(folder / "styles.json", R"({"styles":[{"code": 110700, "name": "Cafe"}]})");
    WriteBytes(folder / "Cafe_110700.svg",
               R"(<svg viewBox="0 0 64 64"><rect x="0" y="0" width="64" height="64" )"
               R"(fill="#ffffff"/></svg>)");
    PopupPOIAtlasGenerator box;
    box.SetStylePath(folder / "styles.json");
    ASSERT_TRUE(GeneratePOIAtlas(box, ConfirmBoxDelegatorBase::Confirmed));
    Carto::POIAtlas::Builder reader;
    ASSERT_TRUE(reader.loadAtlasFile((folder / "poi.atlas").string().c_str()));
    const AtlasData* atlas = reader.build();
    ASSERT_NE(atlas, nullptr);
    ASSERT_EQ(atlas->variants.size(), 2u);
    ASSERT_EQ(atlas->variants[1].glyphs.size(), 1u);
    // The page is taken at the same index as the variant, 1, so the glyph's bounds are looked up
    // in the picture they belong to.
    const TarnTest::AtlasPage page = TarnTest::DecodePage(atlas->images[1]);
    ASSERT_GT(page.width, 0);
    const AtlasData::Glyph& g = atlas->variants[1].glyphs[0];
    // Bounds 0 and 2 are the left and right edges; bound 3 serves as the cell's first row, from
    // which the loop counts down the page.
    const int x0 = int(g.imageBounds[0]), y0 = int(g.imageBounds[3]);
    // The loops and the middle at 32 below rely on a cell 64 pixels wide.
    ASSERT_EQ(int(g.imageBounds[2]) - x0, 64);
    // The style's outline is 0 wide (drawn one unit wide): its outer edge lies 31.5 from the
    // middle of the cell.
    int outside = 0, onDisc = 0, picture = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const std::uint8_t* p = page.at(x0 + x, y0 + y);
            // Measured from the pixel's middle: the corner pixel (0, 0) is about 44.5 away, so a
            // picture that filled the cell would be counted as outside.
            const double r = std::hypot(x + 0.5 - 32.0, y + 0.5 - 32.0);
            // One unit beyond the outline's outer edge at 31.5, which leaves room for its smoothed
            // rim.
            if (r > 32.5 && p[3] > 0) ++outside;
            if (r < 28.0 && p[3] > 200) ++onDisc;
            if (r < 4.0 && p[0] > 200 && p[1] > 200 && p[2] > 200) ++picture;
        }
    }
    EXPECT_EQ(outside, 0) << "pixels past the disc";
    // A circle of radius 28 covers about 2463 pixels and one of radius 4 about 50, so both lower
    // limits leave some slack.
    EXPECT_GT(onDisc, 2000) << "the disc";
    EXPECT_GT(picture, 20) << "the white picture in the middle";
}

// Confirming depends on the icons found beside the style file, not on the style file's content:
// broken JSON still enables it, and the failure shows only when generating.
TEST_F(PopupPOIAtlasGeneratorTest, FoldersWithoutIconsAndBadStyleFilesGenerateNothing) {
    fs::create_directories(folder / "empty");
    WriteBytes(folder / "empty" / "styles.json", R"({"styles":[]})");
    PopupPOIAtlasGenerator box;
    box.SetStylePath(folder / "empty" / "styles.json");
    EXPECT_FALSE(box.isConfirmEnabled());

    WriteBytes(folder / "styles.json", "{ not json");
    WriteBytes(folder / "Cafe_1.svg", kIcon);
    box.SetStylePath(folder / "styles.json");
    EXPECT_TRUE(box.isConfirmEnabled());
    EXPECT_FALSE(GeneratePOIAtlas(box, ConfirmBoxDelegatorBase::Confirmed));
    EXPECT_FALSE(fs::exists(folder / "poi.atlas"));

    // The box still lists Cafe_1.svg from the step before, so an empty list shows that a new path
    // replaces the old icons even when its folder does not exist.
    box.SetStylePath(folder / "missing" / "styles.json");
    EXPECT_TRUE(box.svgPaths.empty());
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
