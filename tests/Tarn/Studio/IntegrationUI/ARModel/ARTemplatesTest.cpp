// The built-in AR templates read as the plain values a new project stores: no placeholders,
// the indicator's model files per section, the popup list's element description.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Tarn/Studio/IntegrationUI/ARModel/ARTemplates.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

// Parses the template texts through PlainTemplateValue and checks the resulting JSON. The
// indicator gets the closest look, section by section against a table of model files, because its
// asset paths are spelled out there. Misc is sampled at a few members and the POI template is
// compared whole.
TEST(ARTemplatesTest, TemplatesGiveThePlainStoredMembers) {
    const nlohmann::ordered_json indicator = PlainTemplateValue(IndicatorTemplateText());
    EXPECT_EQ(indicator["nodeSpacing"], 1.5);
    const std::string dump = indicator.dump();
    // Searching the dumped text reaches every nested key and value, so a marker left at any depth
    // is found.
    EXPECT_EQ(dump.find("$$"), std::string::npos);
    EXPECT_EQ(dump.find("##"), std::string::npos);
    const struct {
        const char* section;
        std::vector<std::string> files;
    } sections[] = {{"ground", {"TurnSpot_G_Front", "TurnSpot_G_Rear"}},
                    {"turnspot",
                     {"TurnSpot_L", "TurnSpot_R", "TurnSpot_S", "TurnSpot_Up", "TurnSpot_Down",
                      "TurnSpot_Destination"}},
                    {"indoor",
                     {"Indoor/Route_Arrow", "Indoor/Route_Branch", "Indoor/Arrow_Left",
                      "Indoor/Destination"}},
                    {"nextstep", {"NextStep_Arrow", "NextStep_Dot", "NextStep_Text"}}};
    for (const auto& section : sections) {
        SCOPED_TRACE(section.section);
        const auto& models = indicator[section.section]["models"];
        // The size has to match before the loop, which uses one index for both lists.
        ASSERT_EQ(models.size(), section.files.size());
        for (std::size_t i = 0; i < models.size(); ++i) {
            // For example "Indoor/Route_Arrow" becomes
            // "Contents/Indicator/Indoor/Route_Arrow.glb". The order within a section counts.
            EXPECT_EQ(models[i]["asset"], "Contents/Indicator/" + section.files[i] + ".glb");
            EXPECT_TRUE(models[i].contains("name"));
        }
    }
    // The sixth entry, TurnSpot_Destination, carries a type equal to its index.
    EXPECT_EQ(indicator["turnspot"]["models"][5]["type"], 5);

    // The element description of the popup list is no popup.
    const nlohmann::ordered_json misc = PlainTemplateValue(MiscTemplateText());
    ASSERT_EQ(misc["misc"]["popup"].size(), 2u);
    EXPECT_EQ(misc["misc"]["popup"][0]["name"], "UI_Scanning");
    EXPECT_EQ(misc["misc"]["map"]["endBullet"]["foregroundColor"],
              nlohmann::ordered_json({232, 37, 37, 255}));
    // Compared as a whole, so an additional member would fail as well as a missing one.
    EXPECT_EQ(PlainTemplateValue(POITemplateText()),
              nlohmann::ordered_json::parse(R"({"actionRange": 3.0, "renderingRange": 7.0,
                  "baseHeight": 1.8, "scale": 0.66, "isSemantic": true})"));
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
