// The AR items (video, audio, info panel): their project-file keys in order with the defaults,
// round trips, the video's height from its probed size, the info panel's rebuild rules, and
// copies.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <math/mat4.h>
#include <nlohmann/json.hpp>

#include "Studio/IntegrationUI/Document/AssetItemTestSupport.h"
#include "Studio/IntegrationUI/ProjectFile/ProjectFileTestSupport.h"
#include "Studio/IntegrationUI/ProjectFile/FreshFolder.h"
#include "Tarn/Carto/InfoPanel.h"
#include "Tarn/Carto/InfoPanelImage.h"
#include "Tarn/Carto/InfoPanelText.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AudioARItem.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ARRegistrations.h"
#include "Tarn/Studio/IntegrationUI/ARModel/InfoPanelARItem.h"
#include "Tarn/Studio/IntegrationUI/ARModel/VideoARItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetType.h"
#include "Tarn/Studio/IntegrationUI/Document/CreateItemFromAsset.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Selection.h"
#include "Tarn/Core/Box.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Provider.h"
#include "Tarn/Core/UUIDGenerator.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using Testing::ProjectPtr;
using filament::math::double3;
using filament::math::mat4;

// Exercises the AR items on a project built in memory, mostly by writing it to ordered JSON and
// looking at keys, values or the whole text. The fixture hands out items and assets in a fixed
// order, and the checks find them again by index, so adding one earlier in a test shifts every
// index after it. Tests that need probed sizes or a built panel write fields directly, raise the
// matching pending bit and call update(), since a plain field write announces nothing. The key
// helpers split an item's keys at "itemType" into the shared part and the part of its kind.
std::vector<std::string> Keys(const ordered_json& object) {
    std::vector<std::string> keys;
    for (const auto& entry : object.items()) keys.push_back(entry.key());
    return keys;
}

/// The keys every item writes first.
std::vector<std::string> ItemKeys(const ordered_json& object) {
    // ordered_json keeps insertion order, so this is the order in the stored file, not an
    // alphabetical one.
    std::vector<std::string> keys = Keys(object);
    const auto end = std::find(keys.begin(), keys.end(), "itemType");
    // The bound is exclusive, so one step past "itemType" keeps that key in the result. Without
    // the key the whole list is returned, and the iterator does not step past the end.
    return {keys.begin(), end == keys.end() ? end : end + 1};
}

// Drops the shared leading keys by count: for id, itemType, width the prefix is two long and only
// width remains. An object without "itemType" counts as all prefix and gives an empty list.
std::vector<std::string> KindKeys(const ordered_json& object) {
    std::vector<std::string> keys = Keys(object);
    return {keys.begin() + ItemKeys(object).size(), keys.end()};
}

class ARItemsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The AR kinds have to be known before a test writes or reads a project that holds them.
        RegisterARModel();
        Testing::TakeLogLines();
        // The command manager is shared by the whole process, so history left by an earlier test
        // has to go first.
        CommandManager::Get().Reset();
        f.project->SetId(0);
        // The writer starts at the project, and Items() looks under the first stage, so the
        // fixture's group and stage must be attached here.
        f.project->stageGroups = {f.root};
        f.project->stages = {f.stage};
    }
    // Runs before the fixture's members are destroyed, so no history outlives the project it was
    // recorded on.
    void TearDown() override { CommandManager::Get().Reset(); }

    // Assets join the project's list in call order, which is why tests can find a loaded one as
    // assets[0] or assets[2]. The path need not exist as long as nothing loads the file.
    Asset* AddAsset(const std::string& name, AssetType type, const fs::path& path) {
        Asset* asset = Project::CreateItem<Asset>(f.project, name);
        asset->assetType = type;
        asset->SetPath(path, false);
        f.project->assets.push_back(asset);
        return asset;
    }
    static fs::path Fixture(const char* name) {
        return fs::path(TESSARY_TEST_DATA_DIR) / "ar" / name;
    }
    // Returns a reference into the given file, so edits made through it change what is read back
    // later. The entries stand in the order of the AddItem calls.
    ordered_json& Items(ordered_json& file) { return file["stages"][0]["layers"][0]["items"]; }
    /// The project written, read into a new project and written again must be the same text.
    ProjectPtr RoundTrip(std::string* text = nullptr) {
        // Comparing dumped text rather than single fields makes key order and number formatting
        // part of the check, and covers fields no test names.
        const std::string written = Testing::WriteProjectValue(*f.project).dump(4);
        ProjectPtr loaded = Testing::ReadProjectText(written, provider);
        // EXPECT is used because gtest's ASSERT macros return without a value and so do not
        // compile in a function that returns one. Hence the null check below, and the callers' own
        // ASSERT on the result.
        EXPECT_NE(loaded, nullptr) << provider.Error();
        if (loaded != nullptr) {
            EXPECT_EQ(Testing::WriteProjectValue(*loaded).dump(4), written);
        }
        if (text != nullptr) *text = written;
        return loaded;
    }

    Testing::ProjectFixture f;
    // Reads report their failure through the provider, so the checks on a loaded project print its
    // Error().
    Provider provider;
};

TEST_F(ARItemsTest, NewItemsWriteTheirKeysInOrderWithTheDefaults) {
    // The order of these three calls fixes items[0], items[1] and items[2] below.
    f.AddItem<VideoARItem>("video");
    f.AddItem<AudioARItem>("audio");
    f.AddItem<InfoPanelARItem>("panel");
    ordered_json file = Testing::WriteProjectValue(*f.project);
    ordered_json& items = Items(file);
    ASSERT_EQ(items.size(), 3u);
    // Video and audio items store the same audioConfig object, so one expected value serves both.
    // It is compared as dumped text, which makes the order of its keys count too.
    const ordered_json audioDefaults = ordered_json::parse(R"({"volume": 1.0, "fadeIn": 0.0,
        "fadeOut": 0.0, "isSpatial": false, "isLoop": false, "playerType": 0,
        "spatialCurveType": 0})");

    const ordered_json& video = items[0];
    EXPECT_EQ(video["itemType"], 100);
    // Only the keys after "itemType" are listed, so a change to the shared item keys does not
    // touch this expectation.
    EXPECT_EQ(KindKeys(video),
              (std::vector<std::string>{"width", "height", "isVideoContainsAlphaMask",
                                        "useBackface", "isInteractable", "fit", "audioConfig",
                                        "renderingRange", "actionRange", "visibility",
                                        "customRange", "asset", "transform", "autoRotate"}));
    EXPECT_EQ(video["width"], 2.0);
    EXPECT_EQ(video["height"], 2.0);
    EXPECT_EQ(video["isVideoContainsAlphaMask"], false);
    EXPECT_EQ(video["useBackface"], true);
    EXPECT_EQ(video["isInteractable"], false);
    EXPECT_EQ(video["fit"], 0);
    EXPECT_EQ(video["audioConfig"].dump(), audioDefaults.dump());
    EXPECT_EQ(video["renderingRange"], 20.0);
    EXPECT_EQ(video["actionRange"], 3.0);
    // An unset reference is written as an empty string; its key is not left out.
    EXPECT_EQ(video["customRange"], "");
    EXPECT_EQ(video["asset"], "");

    const ordered_json& audio = items[1];
    EXPECT_EQ(audio["itemType"], 101);
    EXPECT_EQ(KindKeys(audio),
              (std::vector<std::string>{"audioConfig", "renderingRange", "actionRange",
                                        "visibility", "customRange", "asset", "transform"}));
    EXPECT_EQ(audio["audioConfig"].dump(), audioDefaults.dump());

    const ordered_json& panel = items[2];
    EXPECT_EQ(panel["itemType"], 103);
    EXPECT_EQ(KindKeys(panel),
              (std::vector<std::string>{"infoPanelType", "text1", "fontColor", "image1", "header",
                                        "frame", "useFrame", "useRoundedBorder", "isInteractable",
                                        "autoRotate", "transform", "renderingRange", "actionRange",
                                        "visibility", "customRange", "fsm"}));
    EXPECT_EQ(panel["infoPanelType"], 201);
    // Three numbers in the braces make a JSON array, one entry per colour component.
    EXPECT_EQ(panel["fontColor"], ordered_json({1.0, 1.0, 1.0}));
    for (const char* key : {"image1", "header", "frame"}) EXPECT_EQ(panel[key], "") << key;
    EXPECT_EQ(panel["useFrame"], true);
    EXPECT_EQ(panel["useRoundedBorder"], true);
    EXPECT_EQ(panel["autoRotate"], 0);
    // Unlike the asset references, an unset fsm is written as an encoded default UUID and not as
    // an empty string.
    EXPECT_EQ(panel["fsm"], EncodeBase64(UUID{}));
}

TEST_F(ARItemsTest, EditedItemsRoundTripWithTheirReferences) {
    // Fields are moved off their defaults on purpose: a reader that ignored one would leave the
    // default in the loaded item, and the second text would differ from the first.
    Asset* clip = AddAsset("clip", kAssetVideo, Fixture("video_320x180.mp4"));
    Asset* sound = AddAsset("sound", kAssetAudio, "/nonexistent/sound.ogg");
    Asset* picture = AddAsset("picture", kAssetTexture, "/nonexistent/picture.png");
    // Added first, so the loaded items are the shape at 0, video at 1, audio at 2 and panel at 3.
    auto* shape = f.AddItem<GeometryItem>("range");

    auto* video = f.AddItem<VideoARItem>("video");
    video->assetReference.Set(clip);
    video->autoRotate = 3;
    video->width = 3.5f;
    video->height = 0.75f;
    video->fit = 2;
    video->isVideoContainsAlphaMask = true;
    video->useBackface = false;
    video->isInteractable = true;
    video->audioConfig.volume = 0.25f;
    video->audioConfig.isLoop = true;
    video->audioConfig.spatialCurveType = 2;
    video->objectConfig.visibility = 2;
    video->objectConfig.renderingRange = 12.5f;
    video->objectConfig.customRange.Assign(shape);
    // The x value needs double precision. As a float it would become 1234567.875, which the exact
    // comparison after loading would catch.
    video->setTransform(mat4::translation(double3(1234567.891, 2.5, -4.0)));

    auto* audio = f.AddItem<AudioARItem>("audio");
    audio->assetReference.Set(sound);
    audio->audioConfig.fadeIn = 1.5f;
    audio->audioConfig.isSpatial = true;
    audio->audioConfig.playerType = 1;
    audio->objectConfig.actionRange = 8.0f;

    auto* panel = f.AddItem<InfoPanelARItem>("panel");
    panel->infoPanelType = 206;
    panel->text1.texts[0] = "Gate 4";
    // Text outside ASCII has to survive the JSON round trip as well.
    panel->text1.texts[1] = "4번 게이트";
    panel->fontColor = {0.5f, 0.25f, 1.0f};
    panel->image1.Set(picture);
    // The same asset serves two references, so each must be stored and resolved on its own.
    panel->frame.Set(picture);
    panel->useFrame = false;
    panel->isInteractable = true;
    panel->autoRotate = 1;
    panel->fsm = UUIDGenerator::Instance().Generate();

    ProjectPtr loaded = RoundTrip();
    ASSERT_NE(loaded, nullptr);
    const std::vector<Item*>& items = loaded->stages[0]->layers[0]->items;
    ASSERT_EQ(items.size(), 4u);
    auto* video2 = static_cast<VideoARItem*>(items[1]);
    // The static_cast above checks nothing, so the real type is confirmed before any field is read
    // through it.
    ASSERT_EQ(video2->typeInfo(), std::type_index(typeid(VideoARItem)));
    // References must resolve to the objects of the loaded project, not to those of the project
    // that was written.
    EXPECT_EQ(video2->assetReference.asset, loaded->assets[0]);
    EXPECT_EQ(video2->objectConfig.customRange.target, items[0]);
    EXPECT_EQ(video2->node()->getTransform()[3].x, 1234567.891);
    // Not stored: rebuilt by the update from the file.
    EXPECT_EQ(video2->videoWidth, 0u);
    auto* panel2 = static_cast<InfoPanelARItem*>(items[3]);
    EXPECT_EQ(panel2->text1, panel->text1);
    EXPECT_EQ(panel2->fsm.bytes, panel->fsm.bytes);
    EXPECT_EQ(panel2->image1.asset, loaded->assets[2]);
    // The header was never set, so its empty string has to come back as no asset.
    EXPECT_EQ(panel2->header.asset, nullptr);
}

TEST_F(ARItemsTest, ReadersLeaveAbsentKeysAndClearEmptyReferences) {
    Asset* sound = AddAsset("sound", kAssetAudio, "/nonexistent/sound.ogg");
    auto* audio = f.AddItem<AudioARItem>("audio");
    audio->assetReference.Set(sound);
    auto* panel = f.AddItem<InfoPanelARItem>("panel");
    panel->fsm = UUIDGenerator::Instance().Generate();
    ordered_json file = Testing::WriteProjectValue(*f.project);
    ordered_json& items = Items(file);
    // With the whole object absent, the loaded item must keep the defaults it was constructed
    // with.
    items[0].erase("audioConfig");
    items[0]["asset"] = "";
    // Fifteen bytes are one short of a UUID. The value decodes but does not fit, and the reader is
    // expected to fall back to nil instead of failing the load.
    items[1]["fsm"] = EncodeBase64("fifteen bytes..", 15);
    // A copy of the first item, taken after its audioConfig was erased, so the object set next
    // holds nothing but isLoop.
    ordered_json onlyLoop = items[0];
    onlyLoop["audioConfig"] = {{"isLoop", true}};
    onlyLoop["asset"] = EncodeBase64(sound->GetUUID());
    // The copy needs a uuid and an id of its own, or two items in the file would share one
    // identity.
    onlyLoop["uuid"] = EncodeBase64(UUIDGenerator::Instance().Generate());
    onlyLoop["id"] = 99;
    items.push_back(onlyLoop);

    ProjectPtr loaded = Testing::ReadProjectText(file.dump(), provider);
    ASSERT_NE(loaded, nullptr) << provider.Error();
    const std::vector<Item*>& read = loaded->stages[0]->layers[0]->items;
    ASSERT_EQ(read.size(), 3u);
    auto* audio2 = static_cast<AudioARItem*>(read[0]);
    EXPECT_EQ(audio2->audioConfig.volume, 1.0f);
    EXPECT_EQ(audio2->assetReference.asset, nullptr);
    // A nil UUID together with a successful load shows that the bad value was dropped quietly.
    EXPECT_TRUE(static_cast<InfoPanelARItem*>(read[1])->fsm.isNil());
    auto* loop = static_cast<AudioARItem*>(read[2]);
    EXPECT_TRUE(loop->audioConfig.isLoop);
    // A partly filled audioConfig changes only the keys it names; volume and isSpatial stay at
    // their defaults.
    EXPECT_EQ(loop->audioConfig.volume, 1.0f);
    EXPECT_FALSE(loop->audioConfig.isSpatial);
    EXPECT_EQ(loop->assetReference.asset, loaded->assets[0]);
}

TEST_F(ARItemsTest, VideoHeightFollowsTheProbedAspectRatio) {
    Asset* clip = AddAsset("clip", kAssetVideo, Fixture("video_320x180.mp4"));
    Asset* mask = AddAsset("mask", kAssetVideo, Fixture("alpha_mask_64x128.mp4"));
    // A GeoJSON file registered as a video, to see what update() does when the size cannot be
    // probed.
    Asset* text =
            AddAsset("text", kAssetVideo,
                     fs::path(TESSARY_TEST_DATA_DIR) / "ar" / "../geojson/gdal_source.geojson");
    auto* video = f.AddItem<VideoARItem>("video");
    video->assetReference.Set(clip);
    // Setting the reference is enough for update() to probe the file; no pending bit is raised by
    // hand here.
    video->update();
    EXPECT_EQ(video->videoWidth, 320u);
    EXPECT_EQ(video->videoHeight, 180u);
    // The default width of 2 times 180 / 320 gives 1.125.
    EXPECT_FLOAT_EQ(video->height, 1.125f);

    video->isVideoContainsAlphaMask = true;
    // The field is written directly, so the test has to raise the bit that makes update() look at
    // it.
    video->pending |= VideoARItem::kPendingAlphaMask;
    video->update();
    // With an alpha mask only half of the frame height counts as picture: 1.125 x 0.5 = 0.5625.
    EXPECT_FLOAT_EQ(video->height, 0.5625f);

    // Without the lock the height stays as edited; with it again the next update recomputes.
    video->lockAspectRatio = false;
    video->height = 5.0f;
    video->pending |= VideoARItem::kPendingSize;
    video->update();
    EXPECT_EQ(video->height, 5.0f);
    video->lockAspectRatio = true;
    video->width = 4.0f;
    video->pending |= VideoARItem::kPendingSize;
    video->update();
    // 180 / 320 x 4 x 0.5 = 1.125, as the alpha mask is still on. The edited 5.0 is overwritten.
    EXPECT_FLOAT_EQ(video->height, 1.125f);

    video->assetReference.Set(mask);
    video->update();
    EXPECT_FLOAT_EQ(video->height, 4.0f); // 128 / 64 x 4 x 0.5

    // A file that is no MP4: no size, the alpha mask and the lock are switched off, and the
    // height stays editable.
    video->assetReference.Set(text);
    video->update();
    EXPECT_EQ(video->videoWidth, 0u);
    // The flag was still on from the steps above, so update() itself must have cleared it.
    EXPECT_FALSE(video->isVideoContainsAlphaMask);
    EXPECT_FALSE(video->lockAspectRatio);
    video->height = 0.3f;
    video->pending |= VideoARItem::kPendingSize;
    video->update();
    // The size bit was raised, yet with the lock off and no probed size the edited height must
    // stand.
    EXPECT_EQ(video->height, 0.3f);
}

TEST_F(ARItemsTest, VideoBoundsStandOnTheOrigin) {
    auto* video = f.AddItem<VideoARItem>("video");
    video->width = 3.0f;
    video->height = 1.0f;
    const Box box = video->localBounds();
    // The centre lies at half the height, 0.5 for a height of 1, so the box reaches from y = 0 up
    // to y = 1.
    EXPECT_EQ(box.center, double3(0.0, 0.5, 0.0));
    // Half of width 3 and half of height 1, with a depth that depends on neither. The depth is a
    // float widened to double, which is not equal to the double 0.15, so an exact comparison needs
    // the cast.
    EXPECT_EQ(box.halfExtent, double3(1.5, 0.5, double(0.15f)));
}

TEST_F(ARItemsTest, InfoPanelFollowsItsTypeAndRebuildsOnlyWhenAsked) {
    // The panel styles are loaded before the first update, which builds the panel.
    Carto::InfoPanel::LoadStyles(Testing::EngineContext());
    auto* item = f.AddItem<InfoPanelARItem>("panel");
    // Texts are indexed by locale, and the panel shows the one of the current primary locale.
    item->text1.texts[LocaleConfig::Current().primary] = "Exit";
    // Requests every kind of work at once, so the first update builds the panel in full.
    item->pending |= Statable::kPendingAll;
    item->update();
    // This pointer is used again after the later updates, so the test also relies on the item
    // keeping its panel object through a rebuild.
    Carto::InfoPanel* panel = item->GetPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getParent(), item->node());
    EXPECT_EQ(panel->getType(), 201);
    ASSERT_GT(panel->getTextCount(), 0u);
    EXPECT_EQ(panel->getText(0)->text, "Exit");

    // Only the colour: set on the panel without a rebuild, so the new text is not shown yet.
    item->text1.texts[LocaleConfig::Current().primary] = "Entrance";
    item->fontColor = {1.0f, 0.0f, 0.0f};
    item->pending |= InfoPanelARItem::kPendingFontColor;
    item->update();
    EXPECT_EQ(panel->getText(0)->text, "Exit");
    // The green component was 1 in the default white, so 0 shows that the new colour arrived while
    // the text above stayed old.
    EXPECT_EQ(panel->getText(0)->color[1], 0.0f);

    // The text was changed before the previous update; raising this bit is what finally carries it
    // to the panel.
    item->pending |= InfoPanelARItem::kPendingText;
    item->update();
    EXPECT_EQ(panel->getText(0)->text, "Entrance");

    // "Image" takes no text; the frame switch reaches the panel only for it.
    EXPECT_FALSE(InfoPanelTypeTraits::Of(205).hasText);
    EXPECT_TRUE(InfoPanelTypeTraits::Of(205).hasFrameOption);
    EXPECT_FALSE(InfoPanelTypeTraits::Of(206).hasFrameOption);
    EXPECT_TRUE(InfoPanelTypeTraits::Of(206).hasRoundedBorderOption);
    EXPECT_FALSE(InfoPanelTypeTraits::Of(204).hasImage);
    item->infoPanelType = 205;
    // A new type takes effect only through its own bit, like the colour and the text.
    item->pending |= InfoPanelARItem::kPendingType;
    item->update();
    EXPECT_EQ(panel->getType(), 205);
}

TEST_F(ARItemsTest, InfoPanelShowsTheImageAssetAndLetsGoBeforeTheAssetReleasesIt) {
    Carto::InfoPanel::LoadStyles(Testing::EngineContext());
    // Installs test loaders, so the file written below need not be a real image.
    Testing::RegisterAssetItemTestLoaders();
    Testing::FreshFolder folder;
    Testing::WriteBytes(folder / "picture.png", "8x8"); // the test loader's texture size
    Asset* picture = AddAsset("picture", kAssetTexture, folder / "picture.png");
    auto* item = f.AddItem<InfoPanelARItem>("panel");
    // This type shows an image, which the image checks below depend on.
    item->infoPanelType = 205;
    item->image1.Set(picture);
    item->pending |= Statable::kPendingAll;
    item->update();
    // The asset was never loaded by hand; updating the item is what gave it a resource.
    ASSERT_NE(picture->resource, nullptr);
    Carto::InfoPanel* panel = item->GetPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_GT(panel->getImageCount(), 0u);
    EXPECT_EQ(panel->getImage(0)->picture, picture->resource);

    // The asset is about to give its texture back: the panel must not keep pointing at it.
    InfoPanelARItem::ReleaseTexturesOf(f.project, picture->resource);
    EXPECT_EQ(panel->getImage(0)->picture, nullptr);
    item->update();
    // No bit is raised by hand in between, so the release itself must leave the item due to pick
    // its picture up again. The asset kept its texture here, hence the same pointer.
    EXPECT_EQ(panel->getImage(0)->picture, picture->resource);
}

// A copy made by a clone (what a Ctrl-drag makes) or by pasting equals its original in every
// field the project file holds, the three picture references included; only its identity and
// its name (the one the clone is given; none for a paste) are its own.
TEST_F(ARItemsTest, InfoPanelCopiesByCloneAndPasteEqualTheirOriginal) {
    // Three different assets, so a copy that mixed up two of its references would write a
    // different text.
    Asset* picture = AddAsset("picture", kAssetTexture, "/nonexistent/picture.png");
    Asset* banner = AddAsset("banner", kAssetTexture, "/nonexistent/banner.png");
    Asset* border = AddAsset("border", kAssetTexture, "/nonexistent/border.png");
    auto* range = f.AddItem<GeometryItem>("range");
    auto* item = f.AddItem<InfoPanelARItem>("panel");
    item->infoPanelType = 207;
    item->text1.texts[0] = "Welcome";
    item->text1.texts[1] = "환영합니다";
    item->fontColor = {0.25f, 0.5f, 0.0f};
    item->image1.Set(picture);
    item->header.Set(banner);
    item->frame.Set(border);
    item->autoRotate = 2;
    item->useFrame = false;
    item->useRoundedBorder = false;
    item->isInteractable = true;
    item->objectConfig.visibility = 1;
    item->objectConfig.renderingRange = 7.5f;
    item->objectConfig.actionRange = 1.25f;
    item->objectConfig.customRange.Assign(range);
    item->fsm = UUIDGenerator::Instance().Generate();
    item->setTransform(mat4::translation(double3(0.0, 3.0, -2.0)));

    // The item's keys as written, without those of its identity.
    const auto written = [&](const Identifiable* object) {
        // The project is written again on each call, so a copy made since the last call is found
        // as well.
        ordered_json file = Testing::WriteProjectValue(*f.project);
        for (ordered_json& value : Items(file)) {
            if (value["uuid"] != EncodeBase64(object->GetUUID())) continue;
            for (const char* key : {"id", "uuid", "name"}) value.erase(key);
            return value;
        }
        // An object that is not in the layer gives a null value. It counts as empty() and can
        // never equal a real item's text.
        return ordered_json();
    };
    const ordered_json original = written(item);
    ASSERT_FALSE(original.empty());
    // Makes sure the references are in the text at all; otherwise a copy that lost them could
    // still compare equal.
    EXPECT_NE(original["header"], "");
    EXPECT_NE(original["frame"], "");

    // No parent is given, and the clone is expected to end up in the layer of its original.
    auto* clone = AsInfoPanelARItem(CloneIdentifiable(item, nullptr, "copy"));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetName(), "copy");
    EXPECT_EQ(clone->GetParent(), f.layer);
    // Also shows that the clone is listed in the layer, since the lookup goes through the written
    // file.
    EXPECT_EQ(written(clone).dump(), original.dump());

    Selection& selection = f.project->selection;
    // The paste is done with the fixture's layer as the current one, where the lookup by uuid then
    // searches.
    selection.currentLayer = f.layer;
    selection.Reset();
    selection.Select(item);
    selection.CopyToClipboard();
    selection.Paste(false);
    // After a paste the selection holds just the new item, which is how the test gets hold of it.
    ASSERT_EQ(selection.Count(), 1u);
    auto* pasted = AsInfoPanelARItem(selection.Front());
    ASSERT_NE(pasted, nullptr);
    // Rules out that the original is simply still selected, which would make the comparisons below
    // meaningless.
    EXPECT_NE(pasted, item);
    EXPECT_EQ(written(pasted).dump(), original.dump());
    // The copy points at the very same asset objects; assets are shared and not duplicated.
    EXPECT_EQ(pasted->header.asset, banner);
    EXPECT_EQ(pasted->frame.asset, border);
    EXPECT_EQ(pasted->fontColor, item->fontColor);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
