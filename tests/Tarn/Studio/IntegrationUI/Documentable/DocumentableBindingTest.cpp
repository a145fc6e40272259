// Bindings of a format and its value: schema round trips, defaults, shared and cloned formats,
// and texts that are not JSON.
#include "Studio/Widgets/HeadlessImGui.h"
#include "Core/LogCapture.h"

#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableBinding.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableFormatBase.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableValue.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <sstream>

using namespace Tarn::Studio::IntegrationUI;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Each key carries the field's name followed by its type, parameters and options; only the name
// appears in saved values. In an array, the "//template" element describes the members and their
// defaults, and the elements after it form the default list.
const char* kSchema = R"({
    "name$$!e": "Lobby",
    "displayType##enum%default:3": [["None", 0], ["Icon", 1], ["Text", 2], ["Text And Icon", 3]],
    "scale##float": 1,
    "textColor": [255, 128, 0],
    "asset##file%filters:gltf|glb;": "",
    "models$$!a": [{"//template": true, "uri": "", "offset": [0.0, 0.0, 0.0]}, {"uri": "a.glb"}]
})";

// The ordered JSON type keeps the insertion order, which lets the tests compare whole dumps as
// text.
ordered_json Save(const DocumentableBinding& binding) {
    ordered_json out;
    EXPECT_TRUE(binding.serialize(out));
    return out;
}

} // namespace

TEST(DocumentableBinding, SchemaDefaultsAndValuesRoundTrip) {
    DocumentableBinding binding;
    EXPECT_FALSE(binding.serialize(*std::make_unique<ordered_json>()));
    binding.loadSchema(std::string(kSchema));
    ASSERT_NE(binding.format(), nullptr);
    // Loading a schema builds the format only. The value appears with resetToDefault() or
    // loadValue().
    EXPECT_EQ(binding.value(), nullptr);
    EXPECT_EQ(
            Save(binding).dump(),
            R"({"name":null,"displayType":null,"scale":null,"textColor":null,"asset":null,"models":null})")
            << "fields keep the schema's order; without a value every field is null";

    binding.resetToDefault();
    // The integer 1 comes back as 1.0 because the field is a float, and the only model takes its
    // missing offset from the template, which is not an item itself.
    const std::string defaults =
            R"({"name":"Lobby","displayType":3,"scale":1.0,"textColor":[255,128,0],"asset":"",)"
            R"("models":[{"uri":"a.glb","offset":[0.0,0.0,0.0]}]})";
    EXPECT_EQ(Save(binding).dump(), defaults);

    const std::string stored =
            R"({"name":"Hall","displayType":1,"scale":0.5,"textColor":[0,0,255],"asset":"m.glb",)"
            R"("models":[{"uri":"b.glb","offset":[1.0,2.0,3.0]},{"uri":"c.glb","offset":[0.0,0.0,0.0]}]})";
    EXPECT_TRUE(binding.loadValue(stored));
    EXPECT_EQ(Save(binding).dump(), stored);
    json mapBased;
    EXPECT_TRUE(binding.serialize(mapBased));
    // The plain json type sorts its keys, so this result is compared as parsed JSON and not as
    // text.
    EXPECT_EQ(mapBased, json::parse(stored));

    std::istringstream stream(R"({"scale": 2})");
    EXPECT_TRUE(binding.loadValue(stream));
    EXPECT_EQ(Save(binding)["scale"], 2.0);
    // Loading starts from the defaults and not from the previous value: the name goes back to
    // "Lobby" although "Hall" was loaded before.
    EXPECT_EQ(Save(binding)["name"], "Lobby");

    // The cast picks the overload that takes a JSON pointer.
    EXPECT_TRUE(binding.loadValue(static_cast<const json*>(nullptr)));
    EXPECT_EQ(Save(binding).dump(), defaults) << "no JSON is the same as a reset";
}

TEST(DocumentableBinding, OutsideValuesOfTheWrongKindAreFailures) {
    TarnTest::LogCapture log;
    DocumentableBinding binding;
    binding.loadSchema(std::string(kSchema));
    // A wrong field does not stop the reading. It falls back to its default, the remaining fields
    // are still taken, and only the result reports the failure.
    EXPECT_FALSE(binding.loadValue(
            std::string(R"({"scale": "big", "models": [{"uri": 5}], "name": "Kept"})")));
    const ordered_json saved = Save(binding);
    EXPECT_EQ(saved["scale"], 1.0);
    // The fallback inside an element is the template's empty uri, not the "a.glb" of the default
    // list.
    EXPECT_EQ(saved["models"][0]["uri"], "");
    EXPECT_EQ(saved["name"], "Kept");

    EXPECT_FALSE(binding.loadValue(std::string("{ not json")));
    // Text that cannot be parsed drops the value altogether, unlike the wrong kinds above, which
    // leave a usable one.
    EXPECT_EQ(binding.value(), nullptr);
    EXPECT_TRUE(log.contains("DocumentableBinding::loadValue() -> value is not valid JSON"));

    binding.loadSchema(std::string("[1, 2]"));
    EXPECT_EQ(binding.format(), nullptr) << "a schema whose root is not an object";
    // With no format there is nothing to build a value from, so the reset leaves it null.
    binding.resetToDefault();
    EXPECT_EQ(binding.value(), nullptr);
    EXPECT_FALSE(binding.render());
}

TEST(DocumentableBinding, ClonesShareOrCopyTheFormat) {
    auto owner = std::make_unique<DocumentableBinding>();
    owner->loadSchema(ordered_json::parse(kSchema));
    owner->loadValue(std::string(R"({"name": "Copied"})"));

    std::unique_ptr<DocumentableBinding> shared(owner->clone(true));
    EXPECT_EQ(shared->format(), owner->format());
    EXPECT_EQ(shared->flags(), DocumentableBinding::BorrowedFormat);
    // Sharing covers the format alone; each clone has its own value, so the change below stays
    // invisible to the owner.
    EXPECT_NE(shared->value(), owner->value());
    EXPECT_EQ(Save(*shared)["name"], "Copied");
    shared->loadValue(std::string(R"({"name": "Changed"})"));
    EXPECT_EQ(Save(*owner)["name"], "Copied");

    // Destroying a sharing clone leaves the owner's format; loading a schema into it frees nothing.
    std::unique_ptr<DocumentableBinding>(owner->clone(true)).reset();
    EXPECT_EQ(Save(*owner)["name"], "Copied");
    shared->loadSchema(std::string(R"({"other": 1})"));
    // The clone now holds a format of its own, so the borrowed flag is gone.
    EXPECT_EQ(shared->flags(), 0);
    EXPECT_NE(shared->format(), owner->format());
    EXPECT_EQ(Save(*owner)["name"], "Copied");

    std::unique_ptr<DocumentableBinding> copied(owner->clone(false));
    EXPECT_NE(copied->format(), owner->format());
    EXPECT_EQ(copied->flags(), 0);
    // By now neither clone uses the owner's format: one has loaded its own schema, the other was
    // made with a copy. Destroying the owner while a clone still borrowed its format would leave
    // that clone with a dangling pointer.
    owner.reset();
    EXPECT_EQ(Save(*copied)["name"], "Copied");
}

TEST(DocumentableBinding, RendersItsFieldsHeadless) {
    Tarn::Studio::Testing::HeadlessImGui imgui(ImVec2(800, 600));
    DocumentableBinding binding;
    binding.loadSchema(std::string(kSchema));
    EXPECT_FALSE(binding.render()) << "no value yet";
    binding.resetToDefault();
    for (int i = 0; i < 2; ++i) {
        ImGui::NewFrame();
        ImGui::Begin("host");
        EXPECT_TRUE(binding.render()) << "the root object answers true whether edited or not";
        ImGui::End();
        ImGui::Render();
    }
    // Drawing without any input must leave the value as it was.
    EXPECT_EQ(Save(binding)["displayType"], 3);
}
