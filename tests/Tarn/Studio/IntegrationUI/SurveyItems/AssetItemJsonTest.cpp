// Models, images, point clouds, street views and vector maps in the project file.

#include "Studio/IntegrationUI/ProjectFile/ProjectFileTestSupport.h"

#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/ImageItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/PointCloudItem.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/StreetViewItem.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/VectorMapItem.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ProjectFileSerializers.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Provider.h"

#include <math/mat4.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tarn::Studio::IntegrationUI {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using filament::math::double3;
using filament::math::float2;
using filament::math::mat4;

using Testing::ProjectPtr;

// ordered_json keeps keys in insertion order, where plain json would sort them, so the result
// shows the order in which the writer emitted them.
std::vector<std::string> AssetKeys(const ordered_json& object) {
    std::vector<std::string> keys;
    for (const auto& entry : object.items()) keys.push_back(entry.key());
    return keys;
}

// Gives each test a fresh project with one stage and one listed model asset. The tests add items,
// write the project to JSON and read it back through the shared provider, whose Error() explains a
// failed read.
class AssetItemJsonTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Drops log lines left by earlier tests, so that later checks see only what this test
        // logged.
        Testing::TakeLogLines();
        f.project->SetId(0);
        f.project->stageGroups = {f.root};
        f.project->stages = {f.stage};
        asset = Project::CreateItem<Asset>(f.project, "box");
        asset->assetType = kAssetModel;
        // No file is expected at this path: the tests follow the reference to the asset, not its
        // content.
        asset->SetPath("/nonexistent/box.glb", false);
        // The asset has to be in the project's list to be written with it, and a loaded item needs
        // it there to find its reference again.
        f.project->assets.push_back(asset);
    }

    static ordered_json WriteValue(Project& project) { return Testing::WriteProjectValue(project); }

    /// Reads a file text into a new project as the loader does; null when the read fails.
    ProjectPtr ReadFresh(const std::string& text) {
        return Testing::ReadProjectText(text, provider);
    }

    // Returns a reference into the given document, so a change made through it alters that
    // document. It is valid only while the document lives.
    static ordered_json& Items(ordered_json& file) {
        return file["stages"][0]["layers"][0]["items"];
    }

    Testing::ProjectFixture f;
    Provider provider;
    // Points to the asset that SetUp() puts in the project's list; the fixture does not delete it.
    Asset* asset = nullptr;
};

// Writes, reads and writes again, then compares the two texts. Many settings are moved off their
// defaults first, such as coordinate 6 instead of 4, because a value lost on the way would
// otherwise come back as its default and go unnoticed.
TEST_F(AssetItemJsonTest, EveryKindRoundTripsByteEqualWithItsSettings) {
    auto* model = f.AddItem<ModelItem>("model");
    model->assetReference.Set(asset);
    model->autoRotate = 3;
    model->isShadowCaster = false;
    model->isInteractable = true;
    // The rotation applies first and the translation second, so the last column holds the
    // translation unchanged. The x value needs a double: as a float it would become 1234567.875.
    // The rotation adds sines and cosines with long fractions, which the text must also carry
    // exactly.
    model->setTransform(mat4::translation(double3(1234567.891, 2.5, 7654321.123)) *
                        mat4::rotation(0.3, double3(0, 1, 0)));
    auto* image = f.AddItem<ImageItem>("image");
    image->assetReference.Set(asset);
    image->opacity = 0.3f;
    auto* cloud = f.AddItem<PointCloudItem>("cloud");
    cloud->assetReference.Set(asset);
    cloud->main.pointSize = 2.5f;
    cloud->main.color = {0.1f, 0.2f, 0.3f, 0.4f};
    cloud->main.clipRangeY = {-1.5f, 7.0f};
    cloud->main.useDepthTest = true;
    cloud->blueprint.quality = 3;
    cloud->blueprint.colormapRange = {0.5f, 2.5f};
    cloud->blueprint.useAdaptivePoint = true;
    cloud->coordinate = 6;
    cloud->centralize = true;
    auto* street = f.AddItem<StreetViewItem>("street");
    street->assetReference.Set(asset);
    auto* map = f.AddItem<VectorMapItem>("map");
    map->assetReference.Set(asset);
    // One third has no exact binary form, so this component checks that a float survives the trip
    // through decimal text.
    map->color = {1.0f / 3.0f, 0.5f, 0.25f, 0.75f};
    map->setTransform(mat4::translation(double3(-3.0, 0.0, 4.0)));

    const std::string written = WriteValue(*f.project).dump(4);
    EXPECT_EQ(Testing::WriteProjectStreamed(*f.project), written); // as a save streams it
    // Stops the test on a failed read, since the lines below dereference the loaded project.
    ProjectPtr loaded = ReadFresh(written);
    ASSERT_NE(loaded, nullptr) << provider.Error();
    EXPECT_EQ(WriteValue(*loaded).dump(4), written);
    EXPECT_TRUE(Testing::TakeLogLines().empty());

    // Links and doubles the text alone would not show.
    const std::vector<Item*>& items = loaded->stages[0]->layers[0]->items;
    // The items keep the order in which they were added: model, image, cloud, street view, map.
    // The indexes 0 and 2 used below rely on it.
    ASSERT_EQ(items.size(), 5u);
    Asset* loadedAsset = loaded->assets.at(0);
    for (Item* item : items) {
        // Compares pointers: each item must refer to the asset of the loaded project, not to the
        // one it was written from.
        EXPECT_EQ(item->asItemAssetable()->assetReference.asset, loadedAsset) << item->GetName();
    }
    // Index 3 is the translation column. An exact comparison is right here because the JSON text
    // keeps enough digits to restore the same double.
    EXPECT_EQ(items[0]->node()->getTransform()[3].x, 1234567.891);
    const PointCloudItem* loadedCloud = items[2]->asPointCloudItem();
    ASSERT_NE(loadedCloud, nullptr);
    // The record has no key for fitOnLoad; reading a cloud leaves it off in both preferences.
    EXPECT_FALSE(loadedCloud->main.fitOnLoad);
    EXPECT_FALSE(loadedCloud->blueprint.fitOnLoad);
    EXPECT_EQ(loadedCloud->main.clipRangeY, float2(-1.5f, 7.0f));
}

TEST_F(AssetItemJsonTest, KeysInOrderAndNewItemDefaults) {
    // Cuts off the keys up to and including "itemType", leaving those that belong to the kind of
    // item. The key must be present, because the range starts one past it.
    const auto itemKeys = [](const ordered_json& value) {
        std::vector<std::string> keys = AssetKeys(value);
        const auto at = std::find(keys.begin(), keys.end(), "itemType");
        return std::vector<std::string>(at + 1, keys.end());
    };
    ordered_json value;

    // The items in this test are built on their own, without a project, so the written values are
    // the defaults of a new item.
    ModelItem model;
    ASSERT_TRUE(ProjectFileWriter<ModelItem>{}.Write(model, value));
    EXPECT_EQ(itemKeys(value),
              (std::vector<std::string>{"asset", "autoRotate", "isShadowCaster", "isShadowReceiver",
                                        "isInteractable", "transform"}));
    // An item without an asset still writes the key, with an empty string as its value.
    EXPECT_EQ(value["asset"], "");
    EXPECT_EQ(value["autoRotate"], 0);
    EXPECT_EQ(value["isShadowCaster"], true);
    EXPECT_EQ(value["isShadowReceiver"], true);
    EXPECT_EQ(value["isInteractable"], false);
    // Compared as text because json treats 1 and 1.0 as equal; the dump also shows that the
    // numbers are written as floating point.
    EXPECT_EQ(value["transform"].dump(),
              "[1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0]");

    // Starting from an empty value keeps the previous item's keys out of the order check.
    value = ordered_json();
    ImageItem image;
    ASSERT_TRUE(ProjectFileWriter<ImageItem>{}.Write(image, value));
    // The image is the one kind here that writes a setting ahead of its asset.
    EXPECT_EQ(itemKeys(value), (std::vector<std::string>{"opacity", "asset", "transform"}));

    value = ordered_json();
    StreetViewItem street;
    ASSERT_TRUE(ProjectFileWriter<StreetViewItem>{}.Write(street, value));
    EXPECT_EQ(itemKeys(value), (std::vector<std::string>{"asset", "transform"}));

    value = ordered_json();
    VectorMapItem map;
    ASSERT_TRUE(ProjectFileWriter<VectorMapItem>{}.Write(map, value));
    EXPECT_EQ(itemKeys(value), (std::vector<std::string>{"asset", "color", "transform"}));
    EXPECT_EQ(value["color"].dump(), "[1.0,1.0,1.0,1.0]");

    value = ordered_json();
    PointCloudItem cloud;
    ASSERT_TRUE(ProjectFileWriter<PointCloudItem>{}.Write(cloud, value));
    // The preferences are flat keys with a dotted prefix, not nested objects. Two leading keys, 14
    // for each of the two prefixes and two closing ones make 32; the third, for example, is
    // "preference.main.pointSize".
    std::vector<std::string> expected = {"asset", "transform"};
    for (const char* prefix : {"preference.main.", "preference.blueprint."}) {
        for (const char* key :
             {"pointSize", "opacity", "color", "quality", "clipRangeX", "clipRangeY", "clipRangeZ",
              "colormapRange", "useOverrideColor", "useColormap", "useDepthTest",
              "useOverrideClipRangeY", "useRoundedPoint", "useAdaptivePoint"}) {
            expected.push_back(std::string(prefix) + key);
        }
    }
    expected.push_back("coordinate");
    expected.push_back("centralize");
    EXPECT_EQ(itemKeys(value), expected);
    // The two defaults differ, 1 and 2, so a writer that mixed up the two preferences would fail
    // here.
    EXPECT_EQ(value["preference.main.quality"], 1);
    EXPECT_EQ(value["preference.blueprint.quality"], 2);
    // The long fraction is 0.85 stored as a float and widened to double before printing.
    EXPECT_EQ(value["preference.blueprint.color"].dump(),
              "[0.8500000238418579,0.8500000238418579,0.8500000238418579,1.0]");
    EXPECT_EQ(value["preference.main.clipRangeY"].dump(), "[-300.0,300.0]");
    EXPECT_EQ(value["coordinate"], 4);
    EXPECT_EQ(value["centralize"], false);
}

TEST_F(AssetItemJsonTest, ReadingKeepsAbsentValuesAndTheShownAsset) {
    auto* image = f.AddItem<ImageItem>("image");
    auto* cloud = f.AddItem<PointCloudItem>("cloud");
    cloud->main.divisionBoundingBox = true;
    // These reads call the item readers directly, so the provider is given the project by hand;
    // the asset reference is resolved through it.
    provider.Reset(f.project, ResolveMode::Load);

    // No "opacity": the image keeps 1.0.
    json element = {{"asset", EncodeBase64(asset->GetUUID())}};
    ASSERT_TRUE(ProjectFileReader<ImageItem>{}.Read(*image, element, &provider));
    EXPECT_FLOAT_EQ(image->opacity, 1.0f);
    EXPECT_EQ(image->assetReference.asset, asset);

    // The asset it already shows: the reference is left as it is (no forced reload).
    image->assetReference.pollChanged();
    // The poll just above takes up the change made by the first read, so a change found after this
    // call could only come from the second.
    ASSERT_TRUE(ProjectFileReader<ImageItem>{}.Read(*image, element, &provider));
    EXPECT_FALSE(image->assetReference.pollChanged());

    // A point-cloud record keeps the unsaved division-box switch.
    ordered_json written;
    ASSERT_TRUE(ProjectFileWriter<PointCloudItem>{}.Write(*cloud, written));
    // Set again after writing. The record has no key for this switch, so a reader that reset the
    // whole preference block would turn it off.
    cloud->main.divisionBoundingBox = true;
    // The writer fills an ordered_json and the reader takes a plain json, so the record passes
    // through text. The key order is lost on the way, which does not matter to this read.
    ASSERT_TRUE(ProjectFileReader<PointCloudItem>{}.Read(*cloud, json::parse(written.dump()),
                                                         &provider));
    EXPECT_TRUE(cloud->main.divisionBoundingBox);
    EXPECT_FALSE(cloud->main.fitOnLoad);
}

TEST_F(AssetItemJsonTest, ARemovedAssetIsWrittenAsNoAsset) {
    auto* model = f.AddItem<ModelItem>("model");
    model->assetReference.Set(asset);
    // The item still points to the asset; hiding it is enough for the writer to leave the
    // reference empty.
    asset->setHidden(true); // what the asset remove command does
    ordered_json file = WriteValue(*f.project);
    EXPECT_EQ(Items(file)[0]["asset"], "");
    ProjectPtr loaded = ReadFresh(file.dump());
    ASSERT_NE(loaded, nullptr) << provider.Error();
    // An empty reference is no error on reading: the item loads and simply has no asset.
    EXPECT_EQ(loaded->stages[0]->layers[0]->items[0]->asModelItem()->assetReference.asset, nullptr);
}

TEST_F(AssetItemJsonTest, MalformedAssetItemsFailTheLoadWithALogLine) {
    // The order of these four calls sets the item numbers in the cases below: 0 model, 1 cloud, 2
    // map, 3 image.
    f.AddItem<ModelItem>("model")->assetReference.Set(asset);
    f.AddItem<PointCloudItem>("cloud")->assetReference.Set(asset);
    f.AddItem<VectorMapItem>("map")->assetReference.Set(asset);
    f.AddItem<ImageItem>("image")->assetReference.Set(asset);
    const ordered_json original = WriteValue(*f.project);

    // The name labels a failure, item selects the entry in the written list, and spoil changes
    // that entry in place.
    struct Case {
        const char* name;
        std::size_t item;
        std::function<void(ordered_json&)> spoil;
    };
    // The cases cover wrong types and missing keys. Booleans are strict: 0 and 1 are refused. The
    // image has only a wrong-type case, because a missing opacity is allowed and keeps the current
    // value.
    const Case cases[] = {
            {"cast shadows as a number", 0, [](ordered_json& v) { v["isShadowCaster"] = 1; }},
            {"interactable as text", 0, [](ordered_json& v) { v["isInteractable"] = "true"; }},
            {"transform as text", 0, [](ordered_json& v) { v["transform"] = "identity"; }},
            {"no main colour", 1, [](ordered_json& v) { v.erase("preference.main.color"); }},
            {"no blueprint clip range Z", 1,
             [](ordered_json& v) { v.erase("preference.blueprint.clipRangeZ"); }},
            {"clip range of one number", 1,
             [](ordered_json& v) { v["preference.main.clipRangeY"] = {1.0}; }},
            {"depth test as a number", 1,
             [](ordered_json& v) { v["preference.main.useDepthTest"] = 0; }},
            {"centralize as a number", 1, [](ordered_json& v) { v["centralize"] = 1; }},
            {"no colour", 2, [](ordered_json& v) { v.erase("color"); }},
            {"colour as text", 2, [](ordered_json& v) { v["color"] = "white"; }},
            {"opacity as text", 3, [](ordered_json& v) { v["opacity"] = "0.5"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case spoils its own copy, so exactly one defect is present and the cases do not
        // depend on their order.
        ordered_json file = original;
        c.spoil(Items(file)[c.item]);
        // Clears the log first, so the line looked for below must come from this read.
        Testing::TakeLogLines();
        // One bad item makes the whole read fail; the project is not returned without it.
        EXPECT_EQ(ReadFresh(file.dump()), nullptr);
        EXPECT_TRUE(Testing::AnyLineContains(Testing::TakeLogLines(), "deserialize() -> "));
    }
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
