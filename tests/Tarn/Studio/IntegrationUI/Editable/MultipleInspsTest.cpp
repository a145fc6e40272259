// The multi-selection inspectors under scripted input: neutral fields after each change of the
// selection, writes to every object or only to the differing ones, one history entry each.
#include "EditableTestSupport.h"

#include "Tarn/Studio/IntegrationUI/SurveyItems/PointCloudItem.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeFactoryBase.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditableModelItemMultiple.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableMultipleBase.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <math/mat4.h>

#include <string>

using namespace Tarn::Studio;
using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;

namespace {

// A test fills the selection, makes one body with showSelection() and passes that body to the
// input helpers, so clicks, typing and plain frames all draw the same shared inspector.
class MultipleInspectors : public InspectorTest {
protected:
    /// Selects the objects in order.
    void selectOnly(std::initializer_list<Identifiable*> objects) {
        // Reset comes first so that nothing selected earlier is left. The order of adding matters
        // too: showSelection() takes the kind from the front object.
        f.project->selection.Reset();
        for (Identifiable* object : objects) f.project->selection.Add(object);
    }
    /// The multi-selection inspector of the first selected object's kind, as the window calls it.
    std::function<void()> showSelection() {
        // The front object is looked up on each call, so a body made once follows later changes of
        // the selection. Front() is dereferenced, so the selection must hold an object when the
        // body runs.
        Project* project = f.project;
        return [project] {
            project->selection.Front()->typeFactory()->editableMultiple()->render(project, false);
        };
    }
    /// Clicks the item with the id.
    void press(ImGuiID item, const std::function<void()>& body, float x = 30.0f) {
        ImVec2 at;
        // A failed ASSERT returns from press() alone: the click is skipped, but the calling test
        // goes on to its own checks.
        ASSERT_TRUE(locate(item, body, &at, x));
        click(at, body);
    }
};

TEST_F(MultipleInspectors, ThreeModelsTakeATypedPositionXInOneEntry) {
    // M3 gets its own y and z, so writing a whole position instead of x alone would show: (4, 1,
    // 4) has to become (5, 1, 4).
    f.m3->setPosition({4.0, 1.0, 4.0});
    selectOnly({f.m1, f.m2, f.m3});
    auto body = showSelection();
    EXPECT_TRUE(hovered(body).count(id("ModelItem (3)###ModelItem (3)")));
    const filament::math::mat4 before[3] = {f.m1->transform(), f.m2->transform(),
                                            f.m3->transform()};
    // Counted just before the input, so the later difference holds what the typing recorded and
    // nothing from the setup.
    const int start = entries();
    press(id("Translation (X)###Translation (X)"), body);
    type("5", body);
    enter(body);
    for (ModelItem* model : {f.m1, f.m2, f.m3}) EXPECT_DOUBLE_EQ(model->transform()[3].x, 5.0);
    EXPECT_DOUBLE_EQ(f.m3->transform()[3].z, 4.0) << "the other components stay";
    EXPECT_EQ(entries(), start + 1);
    // A single Undo has to bring back the whole group, which is why the first and the last model
    // are both compared.
    Undo();
    EXPECT_EQ(f.m1->transform(), before[0]);
    EXPECT_EQ(f.m3->transform(), before[2]);
}

TEST_F(MultipleInspectors, AModelSwitchGoesOnlyToTheDifferingModelsInOneEntry) {
    f.m2->isShadowCaster = false; // M1 and M3 cast shadows already
    selectOnly({f.m1, f.m2, f.m3});
    // Cleared after the setup, so a pending bit found below comes from the click.
    ClearChangeFlags(*f.project);
    auto body = showSelection();
    const int start = entries();
    // The switch starts unchecked for a new selection, so this click asks for true. The models
    // hold true, false, true, and M2 alone is written.
    press(id("IsShadowCaster###IsShadowCaster"), body);
    EXPECT_TRUE(f.m2->isShadowCaster);
    EXPECT_NE(f.m2->pending & ModelItem::kPendingCastShadows, 0u);
    EXPECT_EQ(f.m1->pending & ModelItem::kPendingCastShadows, 0u);
    EXPECT_EQ(f.m3->pending & ModelItem::kPendingCastShadows, 0u);
    EXPECT_EQ(entries(), start + 1);
    // Unticking now differs from every model.
    press(id("IsShadowCaster###IsShadowCaster"), body);
    for (ModelItem* model : {f.m1, f.m2, f.m3}) EXPECT_FALSE(model->isShadowCaster);
    EXPECT_EQ(entries(), start + 2);
    // Undo runs backwards: the first one returns all three models to true, the second returns M2
    // to false.
    Undo();
    for (ModelItem* model : {f.m1, f.m2, f.m3}) EXPECT_TRUE(model->isShadowCaster);
    Undo();
    EXPECT_FALSE(f.m2->isShadowCaster);

    // Another set of models starts from unchecked switches and a recomputed transform editor.
    auto* inspector =
            static_cast<EditableModelItemMultiple*>(f.m1->typeFactory()->editableMultiple());
    // Leaves a ticked switch and three transform entries behind, so that the reset for the next
    // selection can be seen.
    press(id("IsShadowReceiver###IsShadowReceiver"), body);
    EXPECT_TRUE(inspector->receivesShadows);
    EXPECT_EQ(inspector->transform.entries.size(), 3u);
    selectOnly({f.m1, f.m4});
    // The inspector takes up the new selection while it is drawn, so a frame has to run before its
    // fields are read.
    frame(body);
    EXPECT_FALSE(inspector->receivesShadows);
    EXPECT_EQ(inspector->items.size(), 2u);
    EXPECT_EQ(inspector->transform.entries.size(), 2u);
}

TEST_F(MultipleInspectors, AListThatNoLongerMatchesTheSelectionIsRebuilt) {
    // A project loaded at the address of the last one, with a selection of the same hash, must
    // not reuse the old list: here the list names an object the selection does not hold.
    selectOnly({f.m1, f.m2});
    auto body = showSelection();
    frame(body);
    auto* inspector =
            static_cast<EditableModelItemMultiple*>(f.m1->typeFactory()->editableMultiple());
    ASSERT_EQ(inspector->items.size(), 2u);
    // The list still has two items and the selection is untouched, so comparing sizes would miss
    // the mismatch. The ticked switch below tells whether the neutral state is restored along with
    // the list.
    inspector->items[1] = f.m3;
    inspector->castsShadows = true;
    frame(body);
    EXPECT_EQ(inspector->items, (std::vector<ModelItem*>{f.m1, f.m2}));
    EXPECT_FALSE(inspector->castsShadows);
}

TEST_F(MultipleInspectors, TypedLabelsAndChosenVisibilityReachThePOIs) {
    LocaleConfig::Current().flags = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    auto* p2 = f.AddTo<POIItem>(f.l1, "P2");
    auto* p3 = f.AddTo<POIItem>(f.l2, "P3");
    POIItem* pois[] = {f.p1, p2, p3};
    // A second language is filled in to show that typing in the en_US field leaves the other texts
    // alone.
    for (POIItem* poi : pois) poi->textDisplay.texts[1] = "korean";
    // Three different values, one of them already the 1 that is chosen later, so written and
    // skipped objects can be told apart.
    f.p1->visibility = 1;
    p2->visibility = 3;
    p3->visibility = 0;
    selectOnly({f.p1, p2, p3});
    ClearChangeFlags(*f.project);
    auto body = showSelection();
    EXPECT_TRUE(hovered(body).count(id("POIItem (3)###POIItem (3)")));

    const int start = entries();
    press(idIn({"label.display"}, "en_US###en_US"), body);
    // The text arrives in two parts while the field stays active, and clicking away ends the edit.
    // Both parts together must make one entry.
    type("Ga", body);
    type("te", body);
    clickAway(body);
    for (POIItem* poi : pois) {
        EXPECT_EQ(poi->textDisplay.texts[0], "Gate");
        EXPECT_EQ(poi->textDisplay.texts[1], "korean");
        EXPECT_NE(poi->pending & POIItem::kPendingText, 0u);
    }
    EXPECT_EQ(entries(), start + 1);

    ClearChangeFlags(*f.project);
    // The "*" row shifts the list by one: row 1 is "Hidden" with value 0, row 2 is "Map" with
    // value 1.
    ASSERT_TRUE(pickRow(id("Visibility###Visibility"), 2, body)); // "*", "Hidden", "Map"
    for (POIItem* poi : pois) EXPECT_EQ(poi->visibility, 1);
    EXPECT_EQ(f.p1->pending & POIItem::kPendingVisibility, 0u) << "already on the map";
    EXPECT_NE(p2->pending & POIItem::kPendingVisibility, 0u);
    EXPECT_NE(p3->pending & POIItem::kPendingVisibility, 0u);
    EXPECT_EQ(entries(), start + 2);
    Undo();
    EXPECT_EQ(p2->visibility, 3);
    EXPECT_EQ(p3->visibility, 0);
    Undo();
    EXPECT_EQ(p2->textDisplay.texts[0], "");
}

TEST_F(MultipleInspectors, NodesOfAMixedSelectionTakeATransitTypeWithoutItsRule) {
    // The single-node inspector sets weight 10 for transit type 6. A weight of 4 would therefore
    // reveal that rule being applied.
    f.n1->weight = 4.0f;
    selectOnly({f.n1, f.p1, f.n2});
    // Mixed kinds are allowed before the objects are added again, and the count of 3 confirms that
    // the POI was accepted between the nodes.
    f.project->selection.allowMixedKinds = true;
    f.project->selection.Reset();
    // The casts give the braced list one element type, since the pointers belong to different
    // classes.
    for (Identifiable* object : {static_cast<Identifiable*>(f.n1), static_cast<Identifiable*>(f.p1),
                                 static_cast<Identifiable*>(f.n2)}) {
        f.project->selection.Add(object);
    }
    ASSERT_EQ(f.project->selection.Count(), 3u);
    auto body = showSelection();
    // The title counts the two nodes, not the three selected objects. N1 is in front, so the node
    // inspector is the one drawn.
    EXPECT_TRUE(hovered(body).count(id("GraphNodeItem (2)###GraphNodeItem (2)")));
    const int visibility = f.p1->visibility;
    ASSERT_TRUE(
            pickRow(id("Transit Type###Transit Type"), 7, body)); // "*", then entry 6 "Elevator"
    EXPECT_EQ(f.n1->transitType, 6);
    EXPECT_EQ(f.n2->transitType, 6);
    // With the single-node rule, type 6 would have put 2 here.
    EXPECT_EQ(f.n1->transitConstraintType, 3);
    EXPECT_EQ(f.n1->weight, 4.0f);
    EXPECT_EQ(f.p1->visibility, visibility);
}

TEST_F(MultipleInspectors, CentralizeIsWrittenToEveryPointCloud) {
    auto* a = f.AddTo<PointCloudItem>(f.l1, "A");
    auto* b = f.AddTo<PointCloudItem>(f.l1, "B");
    // A and B differ, so the click has one value to change and one to confirm. The model switches
    // skip objects that already hold the value, while this one raises the pending bit on B as
    // well.
    b->centralize = true;
    selectOnly({a, b});
    ClearChangeFlags(*f.project);
    auto body = showSelection();
    const ImGuiID centralize = idIn({"pointcloud.coordinate.system"}, "Centralize");
    press(centralize, body);
    EXPECT_TRUE(a->centralize);
    EXPECT_TRUE(b->centralize);
    EXPECT_NE(a->pending & PointCloudItem::kPendingCentralize, 0u);
    EXPECT_NE(b->pending & PointCloudItem::kPendingCentralize, 0u) << "also the one that had it";
}

} // namespace
