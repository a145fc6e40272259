/*
 * Checks how POI styles travel between JSON and a table keyed by integer code: read from memory,
 * from a parsed value and from a path, and written back as single elements. Tests that need only
 * the result go through Read, which fills a new table on each call, so no state passes between
 * them. The cases that must look at a table after a throw hand their own to the reader. The last
 * test closes the loop by reading what it wrote.
 */
#include "Tarn/Carto/POIStyle.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>

using Tarn::Carto::POIStyle;
using Tarn::Carto::POIStyleTable;
using nlohmann::json;

namespace {

POIStyleTable Read(const std::string& text) {
    POIStyleTable table;
    Tarn::Carto::LoadPOIStylesFromMemory(table, text.data(), text.size());
    return table;
}

} // namespace

// Numbers are converted, not checked: 300 wraps to 44 (300 - 256) in a colour channel, 127.9 is
// cut to 127, the code true becomes 1 and -450500.7 becomes -450500. Four elements give three
// entries, since two share code 7.
TEST(POIStyle, ReadsElementsOverTheStartingRecord) {
    const POIStyleTable table = Read(R"({"styles":[
        {"code":7,"name":"A","iconColor":[1,2,3,4]},
        {"code":7,"name":"B","textColor":[300,10,127.9,255],"panelOutlineThickness":0.5},
        {"code":true,"name":"C"},
        {"code":-450500.7,"textOutlineThickness":1}]})");
    ASSERT_EQ(table.size(), 3u);
    // Element B names no iconColor, so the default is expected here and not A's [1,2,3,4].
    POIStyle expected = POIStyle::ElementDefaults();
    expected.textColor = POIStyle::Rgba(44, 10, 127, 255);
    expected.panelOutlineThickness = 0.5f;
    EXPECT_EQ(table.at(7), expected); // the later element with code 7 wins, whole
    EXPECT_EQ(table.at(1), POIStyle::ElementDefaults());
    EXPECT_EQ(table.at(-450500).textOutlineThickness, 1.0f);
    EXPECT_EQ(POIStyle::ElementDefaults().panelBackgroundColor, 0xff808080u);
}

TEST(POIStyle, StylesMemberShapes) {
    EXPECT_TRUE(Read(R"({"styles":null})").empty());
    EXPECT_TRUE(Read(R"({"styles":[]})").empty());
    EXPECT_TRUE(Read(R"({"other":1})").empty());
    EXPECT_EQ(Read(R"({"styles":{"x":{"code":3},"y":{"code":4}}})").size(), 2u);
    // An object's values are the elements: {"code": 5} yields the number 5, which is no element.
    EXPECT_THROW(Read(R"({"styles":{"code":5}})"), json::type_error);
    EXPECT_THROW(Read(R"({"styles":{"a":{"code":5},"b":6}})"), json::type_error);
}

TEST(POIStyle, TypeErrorsReachTheCallerAndKeepEarlierElements) {
    const struct {
        const char* element;
        const char* message;
    } cases[] = {
            {R"("text")", "cannot use operator[] with a string argument with string"},
            {R"({"code":"7"})", "type must be number, but is string"},
            {R"({"code":7,"iconColor":"red"})",
             "cannot use operator[] with a numeric argument with string"},
            {R"({"code":7,"iconColor":[1,"2",3,4]})", "type must be number, but is string"},
    };
    for (const auto& c : cases) {
        POIStyleTable table;
        // The element with code 1 comes first, so finding it after the throw shows that entries
        // are stored one by one and not rolled back.
        const json root = json::parse(std::string(R"({"styles":[{"code":1},)") + c.element + "]}");
        try {
            Tarn::Carto::ReadPOIStyles(table, root);
            ADD_FAILURE() << c.element;
        } catch (const json::type_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(table.count(1), 1u) << c.element;
    }
    POIStyleTable table;
    // A path that cannot be opened surfaces as the same parse_error that malformed text gives.
    EXPECT_THROW(Tarn::Carto::LoadPOIStyles(table, "/nonexistent/styles.json"), json::parse_error);
}

TEST(POIStyle, WrittenElementsAreCompactSortedAndReadBack) {
    POIStyle style = POIStyle::ElementDefaults();
    style.iconColor = POIStyle::Rgba(10, 20, 30, 40);
    style.textOutlineThickness = 1.0f;
    // The nested braces give an object with one member, because the inner list is a string
    // followed by a value.
    json root = {{"styles", json::array()}};
    json element;
    Tarn::Carto::WritePOIStyle(element, "Caf\xc3\xa9", -450500, style);
    root["styles"].push_back(element);
    const std::string text = root.dump();
    EXPECT_EQ(text,
              "{\"styles\":[{\"code\":-450500,\"iconColor\":[10,20,30,40],\"name\":\"Caf\xc3\xa9\","
              "\"panelBackgroundColor\":[128,128,128,255],\"panelOutlineColor\":[255,255,255,255],"
              "\"panelOutlineThickness\":2.0,\"textColor\":[255,255,255,255],"
              "\"textOutlineColor\":[128,128,128,255],\"textOutlineThickness\":1.0}]}");
    EXPECT_EQ(Read(text).at(-450500), style);
}
