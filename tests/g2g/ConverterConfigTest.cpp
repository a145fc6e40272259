/*
 * Tests how converter settings come into being and are shown: published from export options, read
 * from a JSON file, or printed from the defaults. Publishing and the style table reader both use
 * the one shared configuration, so the fixture resets it around each test. Settings files are made
 * by taking a complete JSON object, letting the test damage it, and writing it to a temporary
 * path. A separate test covers the log's list of output streams.
 */
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "g2g/ConverterConfig.h"
#include "g2g/ConverterLog.h"
#include "g2g/PolygonStyleDescriptor.h"

namespace {

using namespace g2g;
using Json = nlohmann::json;

class ConverterConfigTest : public ::testing::Test {
protected:
    // The configuration is shared by the whole process, so values left by one test would change
    // the next. It is reset on both sides because tests outside this fixture may read it too.
    void SetUp() override { GetConverterConfig() = ConverterConfig(); }
    void TearDown() override {
        GetConverterConfig() = ConverterConfig();
        // Tests that write no file end here as well; remove just returns false when the path does
        // not exist.
        std::filesystem::remove(mPath);
    }

    /// A settings file with every required key; edit lets a test change it first.
    std::filesystem::path WriteSettings(const std::function<void(Json&)>& edit = {}) {
        // The trailing space in "outputGeom " is part of the key. The setting defaults to true, so
        // the false expected by the reading test can only arrive under this spelling. Some values
        // are deliberately of a neighbouring type, such as the integer roughness and the boolean
        // matAlpha, to exercise conversion to float.
        Json settings = {
                {"outputGeom ", false},
                {"outputPOI", true},
                {"outputGraph", false},
                {"colorize", true},
                {"unlit", false},
                {"pbrMetallic", 0.25},
                {"pbrRoughness", 1},
                {"matAlpha", true},
                {"depthDiff", 0.5},
                {"transform", {1, 0, 0, 1, 0, 0}},
                {"format", {{"obj", true}, {"glb", false}}},
                {"extrusion",
                 {{"use", false},
                  {"offsetOut", 1},
                  {"offsetIn", 2},
                  {"height", 3},
                  {"doorWidth", 4},
                  {"color", {0.5, 0.5, 0.5, 1}},
                  {"unlit", true}}},
                {"style", {{"doorWidth", 0.9}, {"descriptor", Json::array()}}},
        };
        // The default argument is an empty std::function, and calling that would throw
        // std::bad_function_call.
        if (edit) {
            edit(settings);
        }
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before a reader opens the path. Opening also truncates, which lets a test call this
        // repeatedly.
        std::ofstream(mPath) << settings.dump();
        return mPath;
    }

    std::filesystem::path mPath =
            std::filesystem::temp_directory_path() /
            ("tessary-g2g-settings-" +
             std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".json");
};

// Leaves depthRank at its default, since ranking is what the tests want to see computed.
LayerStyleChoice Choice(bool enabled, int layer, int kind,
                        std::array<float, 3> colour = {0.2f, 0.4f, 0.8f}) {
    LayerStyleChoice choice;
    choice.enabled = enabled;
    choice.layerIndex = layer;
    choice.kind = kind;
    choice.colour = colour;
    return choice;
}

TEST_F(ConverterConfigTest, PublishCopiesTheOptionsAndBuildsOneDescriptorPerLayerIndex) {
    GlbExportOptions options;
    options.depthDiff = 0.01f;
    options.doorWidth = 1.5f;
    options.lightDir = {0, 0, -1};
    // The indices are out of order on purpose, the largest one belongs to a disabled choice, and
    // kind 9 matches no style. That last layer still takes a place in the ranking, though its
    // descriptor ends up with kind 0.
    options.layers = {Choice(true, 5, POLYGON_STYLE_WALL), Choice(false, 7, POLYGON_STYLE_FILL),
                      Choice(true, 0, POLYGON_STYLE_FILL), Choice(true, 2, POLYGON_STYLE_STROKE),
                      Choice(true, 3, 9)};
    GetConverterConfig().unlit = false; // no export writes it: it survives the publish
    PublishConverterConfig(options);

    // This is a reference to the shared object, so the checks after the later publishes see the
    // new table without fetching it again.
    const ConverterConfig& config = GetConverterConfig();
    EXPECT_FALSE(config.unlit);
    // The reset configuration holds 0.1, 0.9 and 0.75 for these three, so the values here must
    // have come from the options.
    EXPECT_EQ(config.pbrMetallic, 0.0f);
    EXPECT_EQ(config.pbrRoughness, 1.0f);
    EXPECT_EQ(config.matAlpha, 1.0f);
    EXPECT_EQ(config.styleDoorWidth, 1.5f);
    ASSERT_EQ(config.styleTable.size(), 8u); // largest index 7, disabled or not, plus one
    // Slots 1, 4 and 6 have no choice, 7 is disabled and 3 has the unknown kind; all of them stay
    // 0 so that the table can be indexed directly by layer.
    const std::int32_t kinds[] = {1, 0, 2, 0, 0, 3, 0, 0};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(config.styleTable[i].kind, kinds[i]) << "layer " << i;
    }
    // Enabled layers 0, 2, 3, 5 rank -3, -2, -1, 0; the disabled choice keeps its rank.
    EXPECT_EQ(options.layers[0].depthRank, 0);
    EXPECT_EQ(options.layers[1].depthRank, -1);
    EXPECT_EQ(options.layers[2].depthRank, -3);
    EXPECT_EQ(options.layers[3].depthRank, -2);
    // The offset is rank times depthDiff: -3 * 0.01 = -0.03 for layer 0, and 0 for the topmost
    // enabled layer.
    EXPECT_FLOAT_EQ(config.styleTable[0].depthOffset, -0.03f);
    EXPECT_FLOAT_EQ(config.styleTable[2].depthOffset, -0.02f);
    EXPECT_EQ(config.styleTable[5].depthOffset, 0.0f);

    // With the default options a wall's sides run from 0.6 to 0.8 of the colour, its stroke is 0.3
    // and its outline 0.5 of it; a stroke's band is 0.7 of it.
    const PolygonStyleDescriptor& wall = config.styleTable[5];
    EXPECT_FLOAT_EQ(wall.sideBaseColor[2], 0.8f * 0.6f);
    // The range is stored as a difference to add to the base, not as an upper end. For blue the
    // base is 0.48 and the range 0.16, which together give 0.64, or 0.8 of the colour.
    EXPECT_FLOAT_EQ(wall.sideRangeColor[2], 0.8f * (0.8f - 0.6f));
    EXPECT_FLOAT_EQ(wall.strokeColor[1], 0.4f * 0.3f);
    EXPECT_FLOAT_EQ(wall.outlineColor[0], 0.2f * 0.5f);
    EXPECT_EQ(wall.lightDir, (std::array<float, 3>{0, 0, -1}));
    EXPECT_EQ(wall.extrusionTop, 1.25f);
    EXPECT_EQ(wall.strokeWidth, 0.2f);
    EXPECT_EQ(wall.outlineWidth, 0.05f);
    EXPECT_EQ(wall.innerColor[3], 1.0f);
    EXPECT_FLOAT_EQ(config.styleTable[2].strokeColor[2], 0.8f * 0.7f);
    EXPECT_EQ(config.styleTable[2].strokeWidth, 0.15f);

    // A second export rewrites the whole table.
    options.layers = {Choice(false, 1, POLYGON_STYLE_FILL), Choice(false, 3, POLYGON_STYLE_FILL)};
    PublishConverterConfig(options);
    // The largest index is now 3, so the table shrinks from eight entries to four, and with both
    // choices disabled none of the old styles may remain.
    ASSERT_EQ(config.styleTable.size(), 4u);
    for (const PolygonStyleDescriptor& descriptor : config.styleTable) {
        EXPECT_EQ(descriptor.kind, POLYGON_STYLE_NONE);
    }
    // With no layers there is no largest index to add one to, and the table must become empty.
    options.layers.clear();
    PublishConverterConfig(options);
    EXPECT_TRUE(config.styleTable.empty());
}

TEST_F(ConverterConfigTest, RanksAndSaturation) {
    std::vector<LayerStyleChoice> single = {Choice(true, 6, 1)};
    RankEnabledLayers(single);
    EXPECT_EQ(single[0].depthRank, 0);

    std::vector<LayerStyleChoice> choices = {Choice(true, 7, 1), Choice(true, 3, 1),
                                             Choice(true, 7, 2)};
    // Ranks count distinct layer indices, not choices. Both choices of layer 7 share rank 0, and
    // layer 3 is one step below at -1 instead of two.
    RankEnabledLayers(choices);
    EXPECT_EQ(choices[0].depthRank, 0);
    EXPECT_EQ(choices[1].depthRank, -1);
    EXPECT_EQ(choices[2].depthRank, 0);

    EXPECT_EQ(Saturate({0.2f, 0.4f, 0.8f}, 0.0f), (std::array<float, 3>{0.8f, 0.8f, 0.8f}));
    const auto kept = Saturate({0.2f, 0.4f, 0.8f}, 1.0f);
    EXPECT_FLOAT_EQ(kept[0], 0.2f);
    EXPECT_FLOAT_EQ(kept[1], 0.4f);
    EXPECT_EQ(kept[2], 0.8f);
    // Saturation blends from a grey of the brightest channel to the colour itself. At 0.5 red is
    // 0.8 + (0.2 - 0.8) * 0.5 = 0.5 and green 0.8 + (0.4 - 0.8) * 0.5 = 0.6, while the brightest
    // channel does not move.
    const auto half = Saturate({0.2f, 0.4f, 0.8f}, 0.5f);
    EXPECT_FLOAT_EQ(half[0], 0.5f);
    EXPECT_FLOAT_EQ(half[1], 0.6f);
}

TEST_F(ConverterConfigTest, ReadsASettingsFile) {
    ConverterConfig config;
    EXPECT_TRUE(ReadConverterConfig(config, WriteSettings()));
    EXPECT_FALSE(config.outputGeom);
    EXPECT_FALSE(config.outputGraph);
    EXPECT_FALSE(config.unlit);
    EXPECT_EQ(config.pbrMetallic, 0.25f);
    EXPECT_EQ(config.pbrRoughness, 1.0f);
    EXPECT_EQ(config.matAlpha, 1.0f); // a boolean reads as a number
    // The six numbers form three rows of two factors, for x and y, giving X, Y and Z in turn. Here
    // X = x, Y = y and Z = 0.
    EXPECT_EQ(config.transform, (std::array<float, 6>{1, 0, 0, 1, 0, 0}));
    // x to X and y to Y: the map plane's normal is +Z.
    EXPECT_EQ(config.depthDirection, (std::array<float, 3>{0, 0, 1}));
    EXPECT_TRUE(config.format.at("obj"));
    EXPECT_FALSE(config.format.at("glb"));
    // The file does not mention this format, yet at() must find an entry for it instead of
    // throwing.
    EXPECT_FALSE(config.format.at("stl"));
    EXPECT_FALSE(config.extrusion.use);
    EXPECT_EQ(config.extrusion.doorWidth, 4.0f);
    EXPECT_EQ(config.extrusion.color, (std::vector<float>{0.5f, 0.5f, 0.5f, 1.0f}));
    EXPECT_TRUE(config.extrusion.unlit);
    EXPECT_EQ(config.styleDoorWidth, 0.9f);
    // The descriptor list in the file is an empty array, which gives an empty table and no error.
    EXPECT_TRUE(config.styleTable.empty());
    EXPECT_TRUE(config.aggregateStyles);
}

TEST_F(ConverterConfigTest, ToleratesOnlyATransformOfTheWrongLength) {
    ConverterConfig config;
    // Differs from the default transform, so the check below can tell a value that was kept from
    // one that was reset.
    config.transform = {2, 0, 0, 0, 0, 2};
    ::testing::internal::CaptureStderr();
    const bool result = ReadConverterConfig(config, WriteSettings([](Json& s) {
                                                s["transform"] = {1, 2, 3, 4, 5};
                                                s.erase("format");
                                                s["extrusion"]["color"] = {0, 0, 0};
                                            }));
    const std::string warning = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(result);
    // The whole captured text is compared, so the missing format section and the short colour must
    // pass without a message of their own.
    EXPECT_EQ(
            warning,
            "\x1b[1;34mWarning: \x1b[0mConfig.json::transform array size != 6. Using default value.\n");
    EXPECT_EQ(config.transform, (std::array<float, 6>{2, 0, 0, 0, 0, 2}));
    EXPECT_TRUE(config.format.at("glb"));                                // no "format": kept
    EXPECT_EQ(config.extrusion.color, (std::vector<float>{1, 1, 1, 1})); // 3 values: kept

    struct Fault {
        const char* label;
        std::function<void(Json&)> edit;
        const char* error;
    };
    // A missing key is read as null, which is why the errors speak of null and do not name the
    // key. Without the extrusion section the failure likewise surfaces as a boolean that is null.
    const Fault faults[] = {
            {"missing flag", [](Json& s) { s.erase("colorize"); },
             "type must be boolean, but is null"},
            {"missing number", [](Json& s) { s.erase("depthDiff"); },
             "type must be number, but is null"},
            {"transform object",
             [](Json& s) {
                 // The JSON library turns this list of name and value pairs into an object. It has
                 // six members, so a check of the size alone would accept it; the error must come
                 // from the type.
                 s["transform"] = {{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}, {"e", 1}, {"f", 1}};
             },
             "type must be array, but is object"},
            {"format not boolean", [](Json& s) { s["format"]["glb"] = 1; },
             "type must be boolean, but is number"},
            {"missing extrusion", [](Json& s) { s.erase("extrusion"); },
             "type must be boolean, but is null"},
            {"style descriptor string", [](Json& s) { s["style"]["descriptor"] = "Fill"; },
             "cannot use operator[] with a numeric argument with string"},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.label);
        // A new object for each fault keeps settings read before one exception from reaching the
        // next case.
        ConverterConfig faulty;
        try {
            ReadConverterConfig(faulty, WriteSettings(fault.edit));
            ADD_FAILURE() << "no error raised";
        } catch (const Json::exception& error) {
            // The library puts its own prefix before the message, so only the telling part is
            // searched for.
            EXPECT_NE(std::string(error.what()).find(fault.error), std::string::npos)
                    << error.what();
        }
    }
    // Text cut off in the middle of a value fails in the parser, before any setting is looked up,
    // and so raises a different exception class from the faults above.
    std::ofstream(mPath) << "{\"outputGeom \": tru";
    EXPECT_THROW(ReadConverterConfig(config, mPath), Json::parse_error);
}

TEST_F(ConverterConfigTest, ReadsTheStyleTableOfASettingsFile) {
    // The table reader takes the layer distance from the shared configuration, not from an
    // argument.
    GetConverterConfig().depthDiff = 0.25f;
    const Json descriptors = Json::parse(R"([
        {"type": "Fill", "innerColor": [1, 0, 0, 1]},
        {"type": "Bogus"},
        {"type": "Volume", "innerColor": [0, 1, 0, 0.5], "lightDir": [0, 0, 1],
         "extrusionSideColor": [1, 0.5, 0, 1], "extrusionTop": 3},
        {"type": "Stroke", "innerColor": [0, 0, 0, 1], "strokeColor": [1, 1, 1, 1], "strokeWidth": 0.5},
        {"type": "Wall", "innerColor": [0, 0, 0, 1], "strokeColor": [1, 1, 1, 1], "strokeWidth": 0.5,
         "outlineColor": [0, 0, 1, 1], "outlineWidth": 0.1, "lightDir": [1, 0, 0],
         "extrusionSideColor": [0.5, 0.5, 0.5, 1], "extrusionTop": 2}
    ])");
    // Nine entries to start with show that the reader also shrinks the table to the five
    // descriptors given.
    std::vector<PolygonStyleDescriptor> table(9);
    ReadPolygonStyleTable(table, descriptors);
    ASSERT_EQ(table.size(), 5u);
    // The unknown type keeps its slot with kind 0, so the descriptors after it stay at their own
    // positions.
    const std::int32_t kinds[] = {1, 0, 4, 2, 3};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(table[i].kind, kinds[i]);
        // Offsets rise with the position here, from 0 to 4 * 0.25 = 1, while publishing counts
        // down from 0.
        EXPECT_EQ(table[i].depthOffset, 0.25f * static_cast<float>(i));
    }
    EXPECT_EQ(table[0].innerColor, (std::array<float, 4>{1, 0, 0, 1}));
    // A side colour read from a file is split into 0.2 of it as base and 0.6 as range, so red 1
    // gives 0.2 and 0.6. Alpha is not scaled and stays 1 in both.
    EXPECT_EQ(table[2].sideBaseColor, (std::array<float, 4>{0.2f, 0.1f, 0, 1}));
    EXPECT_EQ(table[2].sideRangeColor, (std::array<float, 4>{0.6f, 0.3f, 0, 1}));
    EXPECT_EQ(table[2].extrusionTop, 3.0f);
    EXPECT_EQ(table[3].strokeWidth, 0.5f);
    EXPECT_EQ(table[4].outlineColor, (std::array<float, 4>{0, 0, 1, 1}));
    EXPECT_EQ(table[4].lightDir, (std::array<float, 3>{1, 0, 0}));

    ReadPolygonStyleTable(table, Json());
    EXPECT_TRUE(table.empty());
    ReadPolygonStyleTable(table, Json::object());
    EXPECT_TRUE(table.empty());
    // A style colour with three values throws, unlike the extrusion colour of the settings, where
    // the old value is kept.
    EXPECT_THROW(ReadPolygonStyleTable(
                         table, Json::parse(R"([{"type": "Fill", "innerColor": [1, 0, 0]}])")),
                 Json::type_error);
    // The message is checked along with the type, which EXPECT_THROW cannot do.
    try {
        ReadPolygonStyleTable(table, Json::parse("[null]"));
        ADD_FAILURE() << "a null descriptor was read";
    } catch (const Json::type_error& error) {
        EXPECT_NE(std::string(error.what())
                          .find("cannot use operator[] with a string argument with null"),
                  std::string::npos);
    }
}

TEST_F(ConverterConfigTest, PrintsTheSettingsBlock) {
    std::ostringstream out;
    // SetUp has just reset the configuration, so this text also pins the defaults. The transform
    // maps x to X and y to -Z, and the cross product of those two directions is the printed depth
    // direction, +Y.
    PrintConverterConfig(GetConverterConfig(), out);
    EXPECT_EQ(out.str(), "Converter Configurations:\n"
                         " - Output Geometry: true\n"
                         " - Output POI     : true\n"
                         " - Output Graph   : true\n"
                         " - Use Colors: true\n"
                         " - Unlit: true\n"
                         " - PBR metallic  constant: 0.1\n"
                         " - PBR roughness constant: 0.9\n"
                         " - layer alpha channel   : 0.75\n"
                         " - Depth difference between layers   : 0.001\n"
                         " - Depth difference direction        : [0, 1, 0]\n"
                         " - Transform from from geojson to glb:\n"
                         "    [             1,             0 ]\n"
                         "    [             0,             0 ]\n"
                         "    [             0,            -1 ]\n"
                         "Output formats: glb \n");
}

TEST(ConverterLog, WritesToItsActiveStreams) {
    ConverterLog log;
    std::ostringstream first;
    // Registering with true passes ownership to the log, so the test must not delete this stream
    // and may read it only while the log is alive.
    auto* owned = new std::ostringstream;
    EXPECT_EQ(log.registerStream(&first, false), 0);
    EXPECT_EQ(log.registerStream(owned, true), 1);
    // The index returned is also the handle for activate and deactivate. Had the stream been
    // listed twice, the text below would appear twice in it.
    EXPECT_EQ(log.registerStream(&first, false), 0); // already listed
    log << "a" << std::string("b") << std::endl;
    log.deactivate(0);
    log.deactivate(5); // past the end: nothing
    log << "c";
    log.activate(0);
    log << "d";
    // The "c" is missing because stream 0 was inactive at that moment; output is not held back and
    // delivered later.
    EXPECT_EQ(first.str(), "ab\nd");
    EXPECT_EQ(owned->str(), "ab\ncd");
    EXPECT_EQ(log.level(), 5);
    // The log deletes the owned stream when it ends (checked by the sanitizer build).
}

} // namespace
