// The "zoom to" commands: what each scope posts for the views, and the toast instead of a zoom
// when there is nothing to frame.

#include <gtest/gtest.h>

#include <string>

#include "Studio/IntegrationUI/Document/DocumentTestSupport.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Plan/ShapeData.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/EditorState/RequestSlots.h"
#include "Tarn/Studio/IntegrationUI/EditorState/RequestZoomTo.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

using filament::math::double3;

// The fixture member is built before the constructor body runs, so its project can be made current
// there. The destructor body runs before the member is destroyed, so the shared DocumentContext
// lets go of the project while it still exists.
struct RequestZoomToTest : ::testing::Test {
    RequestZoomToTest() { DocumentContext::Instance().SetCurrentProject(fixture.project); }
    ~RequestZoomToTest() override { DocumentContext::Instance().SetCurrentProject(nullptr); }

    // A 10 m room far from the origin in the fixture's layer.
    void AddRoom() {
        GeometryItem* room = fixture.AddItem<GeometryItem>("room");
        Tarn::Impl::FeatureD& data = GeometryItem::GetShapeData(*room);
        // Four corners of a 10 by 10 square at height 0, x from 500000 to 500010 and z from
        // -4000000 to -4000010. The first corner is not repeated, as the segment is added as a
        // closed ring.
        data.vertices = {{500000, 0, -4000000},
                         {500010, 0, -4000000},
                         {500010, 0, -4000010},
                         {500000, 0, -4000010}};
        Tarn::ShapeData::addSegment(data, 4, Tarn::ShapeData::ClosedRing{});
        // The vertices were written straight into the shape data, so the item is marked as changed
        // by hand. The item is updated first, then its plan shape.
        room->pending |= GeometryItem::kPendingContent;
        room->update();
        room->GetPlanShape()->update();
    }

    Testing::ProjectFixture fixture{kLayerShape};
};

TEST_F(RequestZoomToTest, EachScopePostsItsObjectOrToastsWhenEmpty) {
    Selection& selection = fixture.project->selection;
    fixture.project->stages.push_back(fixture.stage);
    // The cases share one layer and run in order. Those that need it empty come first, because the
    // room stays once it has been added.
    const struct Case {
        const char* name;
        bool room;    // the layer holds a room
        bool current; // the layer and stage are current
        ZoomScope scope;
        const void* posted; // null: nothing posted, a toast instead
        const char* toast;
    } cases[] = {
            {"empty layer", false, true, ZoomScope::Layer, nullptr,
             "The current layer has no shapes or items to zoom to."},
            {"empty project", false, true, ZoomScope::All, nullptr,
             "The project has no shapes or items to zoom to."},
            {"layer", true, true, ZoomScope::Layer, fixture.layer, nullptr},
            {"stage", true, true, ZoomScope::Stage, fixture.stage, nullptr},
            {"all", true, true, ZoomScope::All, fixture.project, nullptr},
            {"no current layer", true, false, ZoomScope::Layer, nullptr,
             "There is no current layer to zoom to."},
            {"no current stage", true, false, ZoomScope::Stage, nullptr,
             "There is no current stage to zoom to."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Adds the room at the first case that wants one, "layer"; the later cases find the layer
        // filled and skip this.
        if (c.room && fixture.layer->items.empty()) AddRoom();
        selection.currentLayer = c.current ? fixture.layer : nullptr;
        selection.currentStage = c.current ? fixture.stage : nullptr;
        // Toasts pile up over the cases, so each case compares against the count it started with.
        const std::size_t toasts = ImGuiEx::ToastList().size();
        EXPECT_EQ(RequestZoomTo(c.scope), c.posted != nullptr);
        // Taken in each case, including those that post nothing, where the slot's object has to be
        // null.
        const NamedSlot slot = TakeRequest(GlobalRequest::Zoom);
        EXPECT_EQ(slot.object, c.posted);
        if (c.posted != nullptr) {
            // The value carries the scope, so the receiver can tell which kind of object was
            // posted.
            EXPECT_EQ(slot.value, static_cast<int>(c.scope));
            EXPECT_EQ(ImGuiEx::ToastList().size(), toasts);
        } else {
            // Asserted, not just expected, because back() below would otherwise read an older
            // toast or an empty list.
            ASSERT_EQ(ImGuiEx::ToastList().size(), toasts + 1);
            EXPECT_EQ(ImGuiEx::ToastList().back().title, "Nothing to Zoom To");
            EXPECT_EQ(ImGuiEx::ToastList().back().text, c.toast);
        }
    }
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
