// Stepping the street-view viewer to the neighbouring panorama with "LEFT" and "RIGHT".

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Studio/IntegrationUI/Command/CommandTestSupport.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/StreetViewStepping.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/StreetViewItem.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Studio/StreetView/StreetView.h"

#include <memory>

using namespace Tarn::Studio;
using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;
using double3 = filament::math::double3;

namespace {

// A marker of seven vertices whose viewing direction is `direction`.
std::vector<double3> Marker(const double3& direction) {
    return {{0, 0, 0}, {1, 5, 1}, {2, 5, 2}, direction * 3.0, {2, 5, 2}, {1, 5, 1}, {0, 0, 0}};
}

// An object of the viewer with the given id and capture index, listed under its capture.
StreetView::Object* Add(StreetView& viewer, int id, int capture, std::vector<double3> marker) {
    StreetView::Object* object = viewer.createObject();
    object->id = id;
    object->captureIndex = capture;
    object->marker.shape.vertices = std::move(marker);
    viewer.rebuildCaptureIndex();
    return object;
}

const double3 kForward{0, 0, -1};
const double3 kRight{1, 0, 0};
const double3 kBack{0, 0, 1};
const double3 kLeft{-1, 0, 0};

// A street-view item in an arrow layer of S1, selected in the current project, with a viewer
// whose selected panorama (id 1, group 4) looks forward.
struct StreetViewFixture : CommandFixture {
    StreetViewFixture() {
        arrows = AddLayer(s1, "Arrows");
        arrows->layerType = kLayerArrow;
        item = AddTo<StreetViewItem>(arrows, "Track");
        if (item->viewer != nullptr)
            item->viewer->destroy(); // the track's own, replaced by the fixture's
        item->viewer = &viewer;
        selected = Add(viewer, 1, 4, Marker(kForward));
        Add(viewer, 50, 5, Marker(kLeft)); // another group never takes part
        viewer.select(&selected, 1);
        viewer.updateSelection();
        project->selection.currentStage = s1;
        project->selection.AddMany(std::vector<Identifiable*>{item}.data(), 1);
        DocumentContext::Instance().SetCurrentProject(project);
    }
    ~StreetViewFixture() {
        DocumentContext::Instance().SetCurrentProject(nullptr);
        item->viewer = nullptr;
        engine->destroy(&viewer);
    }

    std::unique_ptr<Tarn::Context> engine =
            std::make_unique<Tarn::Context>(nullptr, Tarn::Context::BACKEND_NOOP);
    StreetView& viewer = *StreetView::create(engine.get());
    Layer* arrows = nullptr;
    StreetViewItem* item = nullptr;
    StreetView::Object* selected = nullptr;
};

TEST(StreetViewStepping, PicksTheLargestOrSmallestTurnWithTiesKeepingTheEarlier) {
    struct Case {
        const char* what;
        std::vector<double3> candidates; // ids 2, 3, ... in this order
        int largest;                     // expected id for turn 0
        int smallest;                    // expected id for turn 1
    };
    const Case cases[] = {
            // Right is a quarter turn, back half a turn, left three quarters.
            {"ring", {kRight, kBack, kLeft}, 4, 2},
            {"one other", {kBack}, 2, 2},
            {"equal angles keep the earlier", {kRight, kRight}, 2, 2},
            {"same direction has angle 0", {kRight, kForward}, 2, 3},
            {"opposite is pi for both turns", {kBack, kBack}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StreetViewFixture f;
        // An object with the selected one's id is the selected panorama itself: skipped.
        Add(f.viewer, 1, 4, Marker(kLeft));
        for (size_t i = 0; i < c.candidates.size(); ++i) {
            Add(f.viewer, int32_t(i + 2), 4, Marker(c.candidates[i]));
        }
        StreetView::Object* largest = FindNeighbourPanorama(f.arrows, f.item, 0);
        StreetView::Object* smallest = FindNeighbourPanorama(f.arrows, f.item, 1);
        ASSERT_NE(largest, nullptr);
        ASSERT_NE(smallest, nullptr);
        EXPECT_EQ(largest->id, c.largest);
        EXPECT_EQ(smallest->id, c.smallest);
    }
}

TEST(StreetViewStepping, StepSelectsExactlyTheNeighbourAndMarksTheViewer) {
    StreetViewFixture f;
    StreetView::Object* right = Add(f.viewer, 2, 4, Marker(kRight));
    StreetView::Object* left = Add(f.viewer, 3, 4, Marker(kLeft));

    ASSERT_TRUE(StepStreetViewSelection(1));
    EXPECT_EQ(f.viewer.getSelectedObject(), right);
    EXPECT_FALSE(f.selected->isSelected());
    EXPECT_FALSE(left->isSelected());
    EXPECT_NE(f.viewer.pickFlags & StreetView::kCommitPick, 0u);

    // From "right", turning the other way: left is a half turn, forward three quarters.
    ASSERT_TRUE(StepStreetViewSelection(0));
    EXPECT_EQ(f.viewer.getSelectedObject(), f.selected);
}

TEST(StreetViewStepping, NothingHappensWithoutAnActiveTrackOrASelectedPanorama) {
    {
        StreetViewFixture f;
        Add(f.viewer, 2, 4, Marker(kRight));
        f.item->setNodeActive(false);
        EXPECT_FALSE(StepStreetViewSelection(1));
        EXPECT_EQ(f.viewer.getSelectedObject(), f.selected);
        EXPECT_EQ(f.viewer.pickFlags & StreetView::kCommitPick, 0u);
    }
    {
        StreetViewFixture f;
        Add(f.viewer, 2, 4, Marker(kRight));
        f.arrows->setNodeActive(false);
        EXPECT_EQ(FindNeighbourPanorama(f.arrows, f.item, 1), nullptr);
    }
    {
        StreetViewFixture f;
        Add(f.viewer, 2, 4, Marker(kRight));
        f.viewer.select(nullptr, 0);
        f.viewer.updateSelection();
        EXPECT_FALSE(StepStreetViewSelection(1));
    }
    {
        StreetViewFixture f; // the selected object is a model, not a track
        Add(f.viewer, 2, 4, Marker(kRight));
        f.project->selection.Reset();
        f.project->selection.AddMany(std::vector<Identifiable*>{f.m1}.data(), 1);
        EXPECT_FALSE(StepStreetViewSelection(1));
        EXPECT_EQ(f.viewer.getSelectedObject(), f.selected);
    }
}

} // namespace
