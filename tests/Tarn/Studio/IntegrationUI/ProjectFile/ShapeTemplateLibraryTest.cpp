// The shape template library: the built-in drawings, loading further templates and reset.

#include "Tarn/Studio/IntegrationUI/ProjectFile/ShapeTemplateLibrary.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ShapeStampSettings.h"

#include <gtest/gtest.h>

#include "Core/LogCapture.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace Tarn::Studio::IntegrationUI {
namespace {

// The library is one object for the whole process, so it is reset on both sides of a test: before,
// to start from the five built-in templates, and after, so that templates loaded here do not reach
// other tests.
struct ShapeTemplateLibraryTest : ::testing::Test {
    void SetUp() override { library.reset(); }
    void TearDown() override { library.reset(); }
    // Feeds a text through the stream loader. The result tells whether the text could be read as
    // JSON, not whether each feature gave a usable drawing.
    bool Load(const std::string& text) {
        std::istringstream stream(text);
        return library.loadGeoJSON(stream);
    }
    ShapeTemplateLibrary& library = ShapeTemplateLibrary::Get();
};

TEST_F(ShapeTemplateLibraryTest, BuiltInTemplatesMatchTheirTable) {
    // What is expected of one built-in template, in the order of the library's list. A part is one
    // segment of the feature, and width and depth are the extents along x and -z.
    struct Row {
        const char* name;
        std::size_t parts;
        std::size_t positions; // as written, closing repeats included
        double width;
        double depth;
        bool conjunction;
    };
    const Row rows[] = {{"Elevator", 2, 16, 2.231, 2.448, false},
                        {"Escalator", 1, 5, 1.0, 7.0, true},
                        {"Moving Walkway", 17, 39, 1.004, 1.003, true},
                        {"Stairs", 7, 14, 1.3, 1.0, true},
                        {"Stairs (Criss-cross)", 52, 113, 3.048, 5.513, false}};
    // An ASSERT, because the loop below indexes five templates and would read past a shorter list.
    ASSERT_EQ(library.templates.size(), 5u);
    EXPECT_EQ(library.current, 0);
    for (std::size_t i = 0; i < 5; ++i) {
        const ShapeTemplate& t = library.templates[i];
        SCOPED_TRACE(t.name);
        EXPECT_EQ(t.name, rows[i].name);
        EXPECT_EQ(t.conjunction, rows[i].conjunction);
        EXPECT_EQ(t.uuid.size(), 24u);
        EXPECT_EQ(t.feature.segments.size(), rows[i].parts);
        EXPECT_EQ(t.feature.vertices.size(), rows[i].positions);
        // The bounds start inverted, so the first vertex replaces all four of them.
        double minX = 1e300, maxX = -1e300, minZ = 1e300, maxZ = -1e300;
        for (const auto& v : t.feature.vertices) {
            minX = std::min(minX, v.x);
            maxX = std::max(maxX, v.x);
            minZ = std::min(minZ, v.z);
            maxZ = std::max(maxZ, v.z);
        }
        // Loading shifts a drawing so that its smallest easting and smallest northing become 0,
        // and northing runs along -z. The drawing therefore lies at x >= 0 and z <= 0, and its
        // depth is -minZ. The two edges at the origin can be compared exactly; the far ones carry
        // rounding.
        EXPECT_EQ(minX, 0.0);
        EXPECT_EQ(maxZ, 0.0);
        EXPECT_NEAR(maxX, rows[i].width, 1e-9);
        EXPECT_NEAR(-minZ, rows[i].depth, 1e-9);
    }
    EXPECT_EQ(library.fillOptions.scale[0], 1.0);
    EXPECT_EQ(library.fillOptions.maxColumns, 32);
}

TEST_F(ShapeTemplateLibraryTest, LoadingAppendsAndKeepsTheCurrentTemplate) {
    // The last built-in template is chosen, so that a load which moved or reset the index would
    // show.
    library.current = 4;
    ASSERT_TRUE(Load(R"({"features": [
        {"type": "Feature", "properties": {"name": "Door", "conjunction": true},
         "geometry": {"type": "LineString", "coordinates": [[10, 20], [11, 22, 3]]}},
        {"type": "Feature", "geometry": {"type": "LineString", "coordinates": [[0, 0], [1, 1]]}},
        {"type": "Feature", "properties": {},
         "geometry": {"type": "LineString", "coordinates": [[2, 5], [3, 4]]}},
        {"type": "Feature", "properties": {"name": "pt"},
         "geometry": {"type": "Point", "coordinates": [1, 2]}},
        {"type": "Feature", "properties": {},
         "geometry": {"type": "LineString", "coordinates": []}}]})"));
    // Five built-in templates and five features. A feature that gives no drawing still takes its
    // place in the list, which keeps the names given by place in step with the file.
    ASSERT_EQ(library.templates.size(), 10u);
    EXPECT_EQ(library.current, 4);
    // This reference points into the list and holds until the list grows, so it is used up before
    // the next Load.
    const ShapeTemplate& door = library.templates[5];
    EXPECT_EQ(door.name, "Door");
    EXPECT_TRUE(door.conjunction);
    // Shifted so that the minimum easting, height and northing meet the origin.
    EXPECT_EQ(door.feature.vertices[0], (filament::math::double3{0, 0, 0}));
    // Traced: the minima are easting 10, height 0 (the first position has none, which counts as 0)
    // and northing 20. The position [11, 22, 3] becomes x = 11 - 10 = 1, y = 3 - 0 = 3 and z =
    // -(22 - 20) = -2.
    EXPECT_EQ(door.feature.vertices[1], (filament::math::double3{1, 3, -2}));
    // The number is the place in the whole list counted from 1, built-in templates included: index
    // 6 gives #7.
    EXPECT_EQ(library.templates[6].name, "Template #7"); // no properties: named by its place
    EXPECT_TRUE(library.templates[6].uuid.empty());
    EXPECT_EQ(library.templates[7].name, "Template #8");
    EXPECT_EQ(library.templates[7].uuid.size(), 24u);           // from the first vertex
    EXPECT_TRUE(library.templates[8].feature.vertices.empty()); // a point is refused
    EXPECT_TRUE(library.templates[9].uuid.empty());             // no vertex: no uuid to derive

    // A blank name ("" or spaces alone) is no name: the template is named by its place too (it
    // made a blank row in the Template combo).
    ASSERT_TRUE(Load(R"({"features": [
        {"type": "Feature", "properties": {"name": ""},
         "geometry": {"type": "LineString", "coordinates": [[0, 0], [1, 1]]}},
        {"type": "Feature", "properties": {"name": " \t "},
         "geometry": {"type": "LineString", "coordinates": [[0, 0], [1, 1]]}},
        {"type": "Feature", "properties": {"name": " Gate "},
         "geometry": {"type": "LineString", "coordinates": [[0, 0], [1, 1]]}}]})"));
    ASSERT_EQ(library.templates.size(), 13u);
    EXPECT_EQ(library.templates[10].name, "Template #11");
    EXPECT_EQ(library.templates[11].name, "Template #12");
    // Blanks are looked at just to decide whether there is a name; a name that has other
    // characters is kept as written, outer spaces included.
    EXPECT_EQ(library.templates[12].name, " Gate ");
    // Back to ten templates, which the checks below count on.
    library.templates.resize(10);

    // Not JSON: nothing changes. No "features": nothing appended, current normalised.
    EXPECT_FALSE(Load("{\"features\": ["));
    EXPECT_EQ(library.templates.size(), 10u);
    library.current = 13;
    EXPECT_TRUE(Load("{}"));
    // An index beyond the list is wrapped, not clamped: 13 in a list of 10 becomes 3, the
    // remainder, where clamping would have given 9.
    EXPECT_EQ(library.current, 3);
    library.reset();
    EXPECT_EQ(library.templates.size(), 5u);
    EXPECT_EQ(library.current, 0);
}

// The stamping settings are the library's record: the plan view stamps what the panel chose.
TEST_F(ShapeTemplateLibraryTest, StampingSettingsOfferTheCurrentTemplateOnlyInsideTheList) {
    ShapeStampSettings& settings = ShapeStampSettings::Get();
    // Both names must lead to one object. The rest of the test relies on it, changing the list
    // through settings and loading through library.
    ASSERT_EQ(&settings, &library);
    settings.current = 2;
    ASSERT_NE(settings.currentTemplate(), nullptr);
    EXPECT_EQ(settings.currentTemplate()->name, settings.templates[2].name);

    // An index left beyond the end of a list that shrank, or below 0, gives none.
    settings.templates.resize(2);
    EXPECT_EQ(settings.currentTemplate(), nullptr);
    settings.current = -1;
    EXPECT_EQ(settings.currentTemplate(), nullptr);

    // An empty list: loading nothing keeps the index at -1 and there is no template.
    settings.templates.clear();
    settings.current = 0;
    ASSERT_TRUE(Load("{}"));
    // An empty list has no valid index to wrap to, so normalising gives -1 instead of taking a
    // remainder by 0.
    EXPECT_EQ(settings.current, -1);
    EXPECT_EQ(settings.currentTemplate(), nullptr);
}

// A template file chosen by the user is taken whole or not at all; the built-in drawings stay.
TEST_F(ShapeTemplateLibraryTest, TemplateFilesAreLoadedWholeOrRefused) {
    const std::string line = R"({"type": "Feature", "properties": {"name": "Door"},
        "geometry": {"type": "LineString", "coordinates": [[10, 20], [11, 22]]}})";
    const std::string polygon = R"({"type": "Feature", "properties": {"name": "Room"},
        "geometry": {"type": "Polygon", "coordinates": [[[0, 0], [4, 0], [4, 3], [0, 0]]]}})";
    const std::string point = R"({"type": "Feature", "properties": {},
        "geometry": {"type": "Point", "coordinates": [1, 2]}})";
    // Wraps features, already joined by commas, into a complete collection. The empty text gives a
    // collection with an empty list.
    auto collection = [](const std::string& features) {
        return R"({"type": "FeatureCollection", "features": [)" + features + "]}";
    };
    // reason is used twice: as the text expected in the error argument and as the bracketed end of
    // the log line. Feature numbers in it count from 0, so the point that follows the line is
    // feature 1.
    struct Case {
        const char* what;
        std::string text;
        const char* reason; // null: loaded
    } cases[] = {
            {"lines and polygons", collection(line + "," + polygon), nullptr},
            {"cut short", collection(line).substr(0, 40), "not a JSON text"},
            {"not a collection", line, "not a FeatureCollection"},
            {"features not a list", R"({"type": "FeatureCollection", "features": {}})",
             "no \"features\" array"},
            {"empty collection", collection(""), "no features"},
            {"a point among the drawings", collection(line + "," + point),
             "feature 1 is not a line or polygon drawing"},
            {"a feature without geometry", collection(R"({"type": "Feature"})"),
             "feature 0 is not a line or polygon drawing"},
    };
    // A writable array, not a pointer to a literal, because mkdtemp replaces the X characters in
    // place.
    char folder[] = "/tmp/tessary-templates-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/templates.geojson";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        library.reset();
        // Neither the default 0 nor the last index, so that both a reset and a jump to the new
        // templates would be noticed. The check at the end of the loop holds for loaded and
        // refused files alike.
        library.current = 3;
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before loadFile opens the path. Opening it also cuts off the text of the previous
        // case.
        std::ofstream(path, std::ios::binary) << c.text;
        // A capture for each case, so a line logged for one file cannot satisfy or spoil the check
        // of the next.
        TarnTest::LogCapture log;
        std::string error;
        const bool loaded = library.loadFile(path, &error);
        EXPECT_EQ(loaded, c.reason == nullptr);
        if (c.reason == nullptr) {
            // Five built-in templates and the two features of the file, appended in file order.
            ASSERT_EQ(library.templates.size(), 7u);
            EXPECT_EQ(library.templates[5].name, "Door");
            EXPECT_EQ(library.templates[6].name, "Room");
            EXPECT_TRUE(log.logger->lines.empty()) << log.all();
        } else {
            EXPECT_EQ(error, c.reason);
            // This matters most for the line followed by a point: the line alone is fine, yet it
            // must not stay behind when the second feature is refused.
            EXPECT_EQ(library.templates.size(), 5u);
            EXPECT_EQ(library.templates[0].name, "Elevator");
            EXPECT_TRUE(log.contains("ShapeTemplateLibrary::loadFile() -> malformed template "
                                     "file : " +
                                     path + " (" + c.reason + ")"))
                    << log.all();
        }
        EXPECT_EQ(library.current, 3);
    }
    TarnTest::LogCapture log;
    // The error argument is left out here, so a failure has to be reported through the log alone.
    EXPECT_FALSE(library.loadFile(std::string(folder) + "/missing.geojson"));
    EXPECT_TRUE(log.contains("ShapeTemplateLibrary::loadFile() -> cannot open file : "));
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
