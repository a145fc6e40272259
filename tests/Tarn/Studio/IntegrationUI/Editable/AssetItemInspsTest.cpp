// The inspectors of asset items under scripted input: their rows, the asset row limited to the
// item's asset kind, the point-cloud display settings and gizmo switch, and the street-view
// panorama rows.
#include "EditableTestSupport.h"

#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetType.h"
#include "Tarn/Studio/IntegrationUI/Document/ImageItem.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/PointCloudItem.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/StreetViewItem.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/VectorMapItem.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Studio/StreetView/StreetView.h"

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <memory>
#include <string>

using namespace Tarn::Studio;
using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;

namespace {

// Adds to the shared inspector fixture a way to read what a body prints, for rows that are plain
// text and have no widget id to look for.
class AssetItemInspectors : public InspectorTest {
protected:
    /// The texts one frame of the body draws (ImGui's text log of the frame).
    std::string shownText(const std::function<void()>& body) {
        std::string text;
        frame([&] {
            ImGui::LogToBuffer();
            body();
            // The copy must be taken before LogFinish, which empties ImGui's log buffer, and the
            // log must start and end within the same frame as the body.
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
        });
        return text;
    }
};

// Each object is drawn through its own inspector and the mouse is swept over it; the ids met on
// the way are compared with the expected labels. ImGui hashes a label only from its "###" on, so
// those rows keep their id if the visible text changes, while "Origin" and "Centeralize" are
// hashed whole.
TEST_F(AssetItemInspectors, EachInspectorShowsItsRows) {
    struct Case {
        TypeBase* object;
        std::vector<const char*> labels;
    } cases[] = {
            {f.AddTo<ImageItem>(f.l1, "image"),
             {"ImageItem###ImageItem", "Asset###Asset", "Transform###Transform",
              "Opacity###Opacity"}},
            {f.m1,
             {"ModelItem###ModelItem", "Asset###Asset", "Auto Rotate###Auto Rotate",
              "IsShadowCaster###IsShadowCaster", "IsShadowReceiver###IsShadowReceiver",
              "isInteractable###isInteractable"}},
            {f.AddTo<VectorMapItem>(f.l1, "map"),
             {"VectorMapItem###VectorMapItem", "Asset###Asset", "Preference###Preference"}},
            {f.AddTo<PointCloudItem>(f.l1, "cloud"),
             {"PointCloudItem###PointCloudItem", "Origin", "Centeralize",
              "Preference (main)###Preference (main)",
              "Preference (blueprint)###Preference (blueprint)", "Transform###Transform"}},
            {f.AddTo<StreetViewItem>(f.l1, "track"),
             {"StreetViewItem###StreetViewItem", "Origin", "Pick###Pick", "Transform###Transform"}},
    };
    for (const Case& c : cases) {
        const std::set<ImGuiID> seen = hovered(show(c.object), 30.0f);
        // Non-fatal checks, so that one missing row still lets the other labels and objects be
        // reported.
        for (const char* label : c.labels) {
            EXPECT_TRUE(seen.count(id(label))) << label << " of " << c.object->typeName();
        }
    }
    // A range field is two drags in the scope of its label.
    const std::set<ImGuiID> seen = hovered(show(cases[4].object), 30.0f);
    // The "##min" part is the same for every range, so only the enclosing label's scope makes the
    // id unique. The street-view item is taken by its index, 4, and must stay the fifth case.
    EXPECT_TRUE(seen.count(idIn({"ArrowSize###ArrowSize"}, "##min")));
}

TEST_F(AssetItemInspectors, TheAssetRowOffersOnlyTheItemsKindAndPicksAsOneEntry) {
    // The two assets get different kinds before the row is drawn, so that the model item has
    // exactly one match.
    f.a1->assetType = kAssetTexture;
    f.a2->assetType = kAssetModel;
    auto body = show(f.m1);
    // The id depends on the label alone, not on the inspected object, which is why the image item
    // at the end can use it again.
    const ImGuiID combo = id("Asset###Asset");
    const int start = entries();
    // Rows: "-", then A2 alone (A1 is a texture).
    ASSERT_TRUE(pickRow(combo, 1, body));
    EXPECT_EQ(f.m1->assetReference.asset, f.a2);
    EXPECT_EQ(f.m1->assetReference.record, f.a2->GetRecord());
    // Picking must also request a reload, as the reference alone does not show that the new asset
    // is to be loaded.
    EXPECT_NE(f.m1->assetReference.flags & AssetReference::kRefreshForced, 0);
    EXPECT_EQ(entries(), start + 1);

    // Re-picking the current asset asks for nothing.
    f.m1->assetReference.flags &= std::uint16_t(~AssetReference::kRefreshForced);
    ASSERT_TRUE(pickRow(combo, 1, body));
    EXPECT_EQ(f.m1->assetReference.flags & AssetReference::kRefreshForced, 0);
    EXPECT_EQ(entries(), start + 1);

    // "-" detaches the item; undo brings the asset back and asks for a reload.
    ASSERT_TRUE(pickRow(combo, 0, body));
    EXPECT_EQ(f.m1->assetReference.asset, nullptr);
    EXPECT_EQ(f.m1->assetReference.record, nullptr);
    EXPECT_NE(shownText(body).find("Unable to load asset"), std::string::npos);
    // The history holds two entries, the pick and the detach, since picking again added none. The
    // first undo therefore restores A2 and the second returns to the empty reference the item
    // began with.
    Undo();
    EXPECT_EQ(f.m1->assetReference.asset, f.a2);
    EXPECT_NE(f.m1->assetReference.flags & AssetReference::kRefreshForced, 0);
    Undo();
    EXPECT_EQ(f.m1->assetReference.asset, nullptr);

    // The list of an image item holds the texture alone: row 1 is A1, there is no row 2.
    auto* image = f.AddTo<ImageItem>(f.l1, "image");
    // A true result from pickRow does not mean that something was chosen: asking for row 2
    // succeeds here, and the null asset on the next line is what proves there was no such row.
    ASSERT_TRUE(pickRow(combo, 2, show(image)));
    EXPECT_EQ(image->assetReference.asset, nullptr);
    ASSERT_TRUE(pickRow(combo, 1, show(image)));
    EXPECT_EQ(image->assetReference.asset, f.a1);
}

TEST_F(AssetItemInspectors, PointCloudRangesFollowTheirSwitchesAndRaiseTheRecordsFlag) {
    auto* cloud = f.AddTo<PointCloudItem>(f.l1, "cloud");
    // Adding the item may leave change flags behind, so they are cleared before the switches are
    // tested.
    ClearChangeFlags(*f.project);
    auto body = show(cloud);
    struct Case {
        const char* scope;
        PointCloudDisplayPreference* record;
        std::uint32_t flag;
    } cases[] = {{"main", &cloud->main, PointCloudItem::kPendingMain},
                 {"blueprint", &cloud->blueprint, PointCloudItem::kPendingBlueprint}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scope);
        // Both sections use the same row labels, so the ids are told apart by the section's scope.
        const ImGuiID clip = idIn({c.scope, "ClipRangeY###ClipRangeY"}, "##min");
        const ImGuiID colormap = idIn({c.scope, "ColormapRange###ColormapRange"}, "##min");
        std::set<ImGuiID> seen = hovered(body);
        EXPECT_FALSE(seen.count(clip));
        EXPECT_FALSE(seen.count(colormap));
        for (const char* key : {"OverrideClipRangeY###OverrideClipRangeY", "Colormap###Colormap"}) {
            ImVec2 at;
            // The position is looked up anew for each switch, because turning one on reveals a row
            // that can push the next one down.
            ASSERT_TRUE(locate(idIn({c.scope}, key), body, &at));
            click(at, body);
        }
        EXPECT_TRUE(c.record->useOverrideClipRangeY);
        EXPECT_TRUE(c.record->useColormap);
        // Masking with both bits and comparing with one proves two things: this record's flag is
        // raised, and the other record's is not.
        EXPECT_EQ(cloud->pending &
                          (PointCloudItem::kPendingMain | PointCloudItem::kPendingBlueprint),
                  c.flag);
        seen = hovered(body);
        EXPECT_TRUE(seen.count(clip));
        EXPECT_TRUE(seen.count(colormap));
        // Without this reset the main bit would still be set during the blueprint pass, and the
        // exact comparison above would fail.
        cloud->pending = 0u;
    }
}

TEST_F(AssetItemInspectors, ThePointCloudTransformSectionDecidesTheGizmo) {
    auto* cloud = f.AddTo<PointCloudItem>(f.l1, "cloud");
    auto body = show(cloud);
    // One frame is drawn first, so the check below sees the state the inspector leaves while the
    // section is closed.
    draw(cloud);
    EXPECT_FALSE(cloud->isTransformable());
    ImVec2 at;
    ASSERT_TRUE(locate(id("Transform###Transform"), body, &at));
    click(at, body);
    EXPECT_TRUE(cloud->isTransformable());
    // The same point works again, since the content opens below the header and does not move it.
    click(at, body);
    EXPECT_FALSE(cloud->isTransformable());
}

TEST_F(AssetItemInspectors, PickRowsShowOnlyASelectedPanorama) {
    auto* track = f.AddTo<StreetViewItem>(f.l1, "track");
    auto body = show(track);
    // The no-op backend lets the viewer and its objects be created without a graphics device.
    auto context = std::make_unique<Tarn::Context>(nullptr, Tarn::Context::BACKEND_NOOP);
    StreetView& viewer = *StreetView::create(context.get());
    StreetView::Object* panorama = viewer.createObject();
    panorama->captureIndex = 1;
    panorama->captureName = "20240501T101500";
    panorama->imageName = "camera-left";
    panorama->intrinsics = {1200.5, 1201.5, 640.0, 360.0};
    EXPECT_EQ(shownText(body).find("20240501T101500"), std::string::npos); // no viewer
    track->viewer = &viewer;
    EXPECT_EQ(shownText(body).find("20240501T101500"), std::string::npos); // nothing selected
    // The selection is passed as an array with its length, here one pointer, and updateSelection
    // is called before the rows are read.
    viewer.select(&panorama, 1);
    viewer.updateSelection();
    const std::string shown = shownText(body);
    // Numbers are printed with six decimals, so 1200.5 is searched for as "1200.500000". The first
    // and last of the four intrinsics are checked.
    for (const char* text : {"20240501T101500", "camera-left", "1200.500000", "360.000000"}) {
        EXPECT_NE(shown.find(text), std::string::npos) << text;
    }
    // The item outlives this test body, so it must let go of the viewer before the viewer is
    // destroyed; the context goes last, when its owner leaves scope.
    track->viewer = nullptr;
    context->destroy(&viewer);
    context->flushAndWait();
}

} // namespace
