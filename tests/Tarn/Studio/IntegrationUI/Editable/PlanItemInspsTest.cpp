// The inspectors of POIs, graph nodes and edges, geometry items and annotations under scripted
// input: their rows, the domain rules of the route graph and the category defaults.
#include "EditableTestSupport.h"

#include "Tarn/Core/IconNames.h"
#include "Tarn/Core/Feature.h"
#include "Tarn/Studio/IntegrationUI/Catalog/CategoryCatalog.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandGraphNodeJointDirection.h"
#include "Tarn/Studio/IntegrationUI/Document/AnnotationItem.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditableGeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Editable/LabelingTemplates.h"
#include "Tarn/Core/TRS.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/Command/Localize.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <sstream>
#include <string>

using namespace Tarn::Studio;
using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;

namespace {

using PlanItemInspectors = InspectorTest;

TEST_F(PlanItemInspectors, EachInspectorShowsItsRows) {
    AnnotationItem* note = f.AddTo<AnnotationItem>(f.l1, "note");
    // The joint sections appear only on nodes with a transit type, so both nodes get one before N1
    // is drawn.
    f.n1->transitType = 6;
    f.n2->transitType = 6;
    // The labels are hashed to ids. Where a label contains "###", the id comes from that part on;
    // otherwise the whole text counts.
    struct Case {
        TypeBase* object;
        std::vector<const char*> labels;
    } cases[] = {
            {f.p1,
             {"POIItem###POIItem", "Coordinate###Coordinate", "Properties###Properties",
              "Visibility###Visibility", "Display###Display", "Destination###Destination",
              "Category###Category"}},
            {f.n1,
             {"GraphNodeItem###GraphNodeItem", "Name###Name", "Weight",
              "Transit Type###Transit Type", "Transit Constraint Type###Transit Constraint Type",
              "Joints###Joints", "Jointable Graph Nodes###Jointable Graph Nodes"}},
            {f.e1, {"GraphEdgeItem###GraphEdgeItem", "Direction", "Weights"}},
            {f.g1, {"GeometryItem###GeometryItem", "Properties###Properties"}},
            {note,
             {"AnnotationItem###AnnotationItem", "ClassID###ClassID", "Transform###Transform"}},
    };
    for (const Case& c : cases) {
        // The ids met while hovering over the inspector are collected once per object, then every
        // expected label is looked up in that set.
        const std::set<ImGuiID> seen = hovered(show(c.object), 30.0f);
        for (const char* label : c.labels) {
            EXPECT_TRUE(seen.count(id(label))) << label << " of " << c.object->typeName();
        }
    }
    // A node without a transit type has no joint sections.
    f.n1->transitType = 0;
    // The set is collected again, because the one from the loop belongs to the earlier transit
    // type.
    const std::set<ImGuiID> seen = hovered(show(f.n1), 30.0f);
    EXPECT_FALSE(seen.count(id("Joints###Joints")));
}

TEST_F(PlanItemInspectors, TheTransitTypeBringsItsConstraintAndWeightInOneEntry) {
    auto body = show(f.n3);
    const ImGuiID type = id("Transit Type###Transit Type");
    const int start = entries();
    // This list has no "*" row, so the row number equals the stored value. The multi-selection
    // list needs row 7 for the same type.
    ASSERT_TRUE(pickRow(type, 6, body)); // "Elevator"
    EXPECT_EQ(f.n3->transitType, 6);
    EXPECT_EQ(f.n3->transitConstraintType, 2); // "Barometer"
    EXPECT_EQ(f.n3->weight, 10.0f);
    // Type, constraint and weight are three fields, yet one Undo has to take them back together.
    EXPECT_EQ(entries(), start + 1);
    ASSERT_TRUE(pickRow(type, 2, body));       // "Gate"
    EXPECT_EQ(f.n3->transitConstraintType, 3); // "None"
    // The weight 10 brought by the elevator does not linger: the new type sets 1 again.
    EXPECT_EQ(f.n3->weight, 1.0f);
    ASSERT_TRUE(pickRow(type, 1, body)); // "Entrance"
    EXPECT_EQ(f.n3->transitConstraintType, 0);
    // The three picks are undone in reverse, so the type goes 1, 2, 6 and back to 0, with the
    // constraint or weight checked along the way.
    Undo();
    EXPECT_EQ(f.n3->transitType, 2);
    EXPECT_EQ(f.n3->transitConstraintType, 3);
    Undo();
    EXPECT_EQ(f.n3->transitType, 6);
    EXPECT_EQ(f.n3->weight, 10.0f);
    Undo();
    EXPECT_EQ(f.n3->transitType, 0);
    EXPECT_EQ(f.n3->weight, 1.0f);
}

TEST_F(PlanItemInspectors, JointDirectionsCycleThroughUndoableCommands) {
    // Direction rules first: N1 and N2 are joined both ways with weights 2 and 3.
    int direction = -1;
    // The codes are relative to the argument order: 2 is both ways, 0 is first to second, 1 is
    // second to first.
    ASSERT_TRUE(GetJointDirection(f.n1, f.n2, &direction));
    EXPECT_EQ(direction, 2);
    // N1 and N3 are not joined, so both the query and the change report false.
    EXPECT_FALSE(GetJointDirection(f.n1, f.n3, &direction));
    EXPECT_FALSE(SetJointDirection(f.n1, f.n3, 0));

    // The joints are listed on another layer only in the picker; here both share L1, so make
    // them transit nodes and click the direction button of N1's row.
    f.n1->transitType = 6;
    f.n2->transitType = 6;
    auto body = show(f.n1);
    // Each row pushes the id of the joined node, which keeps equal button labels apart. The same
    // push is repeated to arrive at the id of N2's button.
    const ImGuiID button = id([&] {
        ImGui::PushID(f.n2->GetId());
        const ImGuiID result = ImGui::GetID("###button.direction");
        ImGui::PopID();
        return result;
    });
    ImVec2 at;
    ASSERT_TRUE(locate(button, body, &at, 12.0f));
    const int start = entries();
    // The open way takes max(2, 3) = 3 and the closed way is marked with -1. The next click swaps
    // the two.
    click(at, body); // 2 -> 0: only N1 to N2, with the larger weight
    EXPECT_EQ(f.n1->joints.at(f.n2), 3.0f);
    EXPECT_EQ(f.n2->joints.at(f.n1), -1.0f);
    click(at, body); // 0 -> 1
    EXPECT_EQ(f.n1->joints.at(f.n2), -1.0f);
    EXPECT_EQ(f.n2->joints.at(f.n1), 3.0f);
    EXPECT_EQ(entries(), start + 2);
    // Two Undos must bring back the unequal weights 2 and 3. Cycling on to direction 2 could not
    // recover them, since both were replaced by 3 and -1.
    Undo();
    Undo();
    EXPECT_EQ(f.n1->joints.at(f.n2), 2.0f);
    EXPECT_EQ(f.n2->joints.at(f.n1), 3.0f);

    // Unlinking is queued and runs at the flush.
    const ImGuiID unlink = id([&] {
        ImGui::PushID(f.n2->GetId());
        const ImGuiID result = ImGui::GetID(Tarn::kIconCancel);
        ImGui::PopID();
        return result;
    });
    // The button sits far to the right in the row, hence the large x. The position overwrites that
    // of the direction button, which is no longer needed.
    ASSERT_TRUE(locate(unlink, body, &at, 620.0f));
    click(at, body);
    // The click draws frames of its own, so the queued command has already run when the joint is
    // looked up.
    EXPECT_EQ(f.n1->joints.count(f.n2), 0u);
    Undo();
    EXPECT_EQ(f.n1->joints.count(f.n2), 1u);
}

TEST_F(PlanItemInspectors, EdgeDirectionWritesBothWeights) {
    // x is the forward weight and y the backward one; -1 closes a way. "Bidirectional" copies the
    // positive 5 into y, and "Backward" then closes x, giving (-1, 5).
    f.e1->weights = {5.0f, -1.0f}; // "Forward", 5
    const int start = entries();
    ASSERT_TRUE(pickRow(id("Direction"), 2, show(f.e1))); // "Bidirectional"
    EXPECT_EQ(f.e1->weights.x, 5.0f);
    EXPECT_EQ(f.e1->weights.y, 5.0f);
    EXPECT_EQ(entries(), start + 1);
    ASSERT_TRUE(pickRow(id("Direction"), 1, show(f.e1))); // "Backward"
    EXPECT_EQ(f.e1->weights.x, -1.0f);
    EXPECT_EQ(f.e1->weights.y, 5.0f);
    // Two Undos lead from (-1, 5) through (5, 5) back to (5, -1).
    Undo();
    Undo();
    EXPECT_EQ(f.e1->weights.y, -1.0f);

    // No positive weight: there is nothing to write, so a new direction changes nothing.
    f.e1->weights = {0.0f, -1.0f};
    ASSERT_TRUE(pickRow(id("Direction"), 2, show(f.e1)));
    EXPECT_EQ(f.e1->weights.x, 0.0f);
    EXPECT_EQ(f.e1->weights.y, -1.0f);
}

TEST_F(PlanItemInspectors, ACategoryBringsItsDefaultsInOneEntry) {
    // The catalog is shared by the whole process. It is emptied before loading and again at the
    // end, so entries do not pass from one test to another.
    CategoryCatalog& catalog = CategoryCatalog::Get();
    catalog.clear();
    std::istringstream csv("#NCODE,SEC1,SEC2,SEC3,DP_CODE,VISIBILITY,DISPLAY,QUICK\n"
                           "300,Shops,Books,,300,2,1,1\n");
    ASSERT_TRUE(catalog.loadCsv(csv, ',', true));
    // The picker's state also outlives a test, so it is put back to its defaults before the
    // inspector is drawn.
    CategorySelectorState::Instance() = {};
    f.p1->category = 0;
    // Both values are 3, unlike the loaded defaults 2 and 1, so each one taken from the category
    // shows as a change.
    f.p1->visibility = 3;
    f.p1->display = 3;
    auto body = show(f.p1);
    // The row of entry 300 in the picker's "Bookmark" section.
    frame(body);
    ImGuiWindow* list = nullptr;
    for (ImGuiWindow* window : GImGui->Windows) {
        if (std::string(window->Name).find("##scroll") != std::string::npos) list = window;
    }
    ASSERT_NE(list, nullptr);
    // Rebuilds the id as ImGui does: the scroll window's id seeds the hash of the category number,
    // and that result seeds the hash of the label "##". The number is hashed as the bytes of an
    // int, so the type matters.
    const ImGuiID row =
            ImHashStr("##", 0, ImHashData(&catalog.entries[0].ncode, sizeof(int), list->ID));
    ImVec2 at;
    ASSERT_TRUE(locate(row, body, &at, 200.0f));
    const int start = entries();
    click(at, body);
    EXPECT_EQ(f.p1->category, 300);
    EXPECT_EQ(f.p1->visibility, 2); // "AR"
    EXPECT_EQ(f.p1->display, 1);    // "Icon"
    EXPECT_EQ(entries(), start + 1);
    Undo();
    EXPECT_EQ(f.p1->category, 0);
    EXPECT_EQ(f.p1->visibility, 3);
    catalog.clear();
}

TEST(FeatureType, FirstRuleThatHoldsNamesTheShape) {
    using Record = Tarn::Impl::FeatureD;
    // Builds the least a record needs for this test: flags, a number of vertices and one segment
    // per parent. A parent of -1 marks a top-level segment, while 0 names the first segment. So
    // {-1, 0} is one polygon with a ring inside it, and {-1, -1} is two polygons.
    auto shape = [](std::uint32_t flags, int vertices, std::vector<int> parents) {
        Record record;
        record.flags = flags;
        // The count alone is set; the coordinates keep their default values.
        record.vertices.resize(std::size_t(vertices));
        for (int parent : parents) {
            Tarn::Impl::FeatureSegment segment;
            segment.parent = parent;
            record.segments.push_back(segment);
        }
        return record;
    };
    struct Case {
        Record record;
        const char* text;
    } cases[] = {
            {shape(Record::KindPoints, 1, {-1}), "Point"},
            {shape(Record::KindPoints, 3, {-1}), "MultiPoint"},
            {shape(Record::KindPoints, 2, {-1}), "Unknown"}, // two points fall through
            {shape(Record::KindLines, 2, {-1}), "LineString"},
            {shape(Record::KindLines, 4, {-1, -1}), "MultiLineString"},
            {shape(Record::KindPolygons, 8, {-1, 0}), "Polygon"},
            {shape(Record::KindPolygons, 8, {-1, -1}), "MultiPolygon"},
            {shape(0, 0, {}), "Unknown"},
    };
    for (const Case& c : cases) EXPECT_STREQ(FeatureTypeText(c.record), c.text);
}

TEST_F(PlanItemInspectors, AnnotationClassIdIsOneEntry) {
    AnnotationItem* note = f.AddTo<AnnotationItem>(f.l1, "note");
    auto body = show(note);
    ImVec2 at;
    ASSERT_TRUE(locate(id("ClassID###ClassID"), body, &at));
    // Cleared after locate(), which draws frames itself, so the refresh bit found below belongs to
    // the edit.
    ClearChangeFlags(*f.project);
    const int start = entries();
    click(at, body);
    type("door", body);
    // Leaving the field ends the edit, so four typed letters make one entry.
    clickAway(body);
    EXPECT_EQ(note->classId, "door");
    EXPECT_NE(note->pending & AnnotationItem::kPendingRefresh, 0u);
    EXPECT_EQ(entries(), start + 1);
    Undo();
    EXPECT_EQ(note->classId, "");
}

TEST_F(PlanItemInspectors, OneDragInTheColourPickerIsOneEntry) {
    AnnotationItem* note = f.AddTo<AnnotationItem>(f.l1, "note");
    note->color = {0.2f, 0.6f, 0.4f, 1.0f};
    const filament::math::float4 before = note->color;
    auto body = show(note);
    ImVec2 swatch;
    ASSERT_TRUE(locate(id("Color###Color"), body, &swatch, 14.0f));
    click(swatch, body);
    // One more frame gives the popup opened by the click a window and a layout, which the lines
    // below read.
    frame(body);
    ASSERT_FALSE(GImGui->OpenPopupStack.empty());
    // The popup's content starts with the colour square, so an offset of 20 pixels both ways lands
    // inside it.
    const ImVec2 origin = GImGui->OpenPopupStack.back().Window->DC.CursorStartPos;
    const ImVec2 square(origin.x + 20.0f, origin.y + 20.0f);
    const int start = entries();
    ImGuiIO& io = ImGui::GetIO();
    // The mouse is driven by hand because click() would release the button again, and a drag has
    // to hold it over several frames.
    io.MousePos = square;
    io.MouseDown[0] = true;
    // Each pass draws first and moves afterwards, so the press happens at the start point. The
    // held frames see x offsets 0, 8, 16, 24 and 32; the last move to 40 is drawn after the
    // release.
    for (int step = 0; step < 5; ++step) {
        frame(body);
        io.MousePos = ImVec2(square.x + 8.0f * float(step + 1), square.y + 6.0f * float(step + 1));
    }
    io.MouseDown[0] = false;
    frame(body);
    frame(body);
    EXPECT_NE(note->color, before);
    EXPECT_EQ(entries(), start + 1);
    // While a merge is open, a later change could still join this entry, so it must be closed once
    // the drag is over.
    EXPECT_FALSE(Manager().History().MergeOpen());
    Undo();
    EXPECT_EQ(note->color, before);
}

TEST_F(PlanItemInspectors, LabelingTemplatesKeepOnlyElevationAndScale) {
    AnnotationItem* door = f.AddTo<AnnotationItem>(f.l1, "door");
    door->classId = "door";
    door->anchor = 4;
    door->color = {0.1f, 0.2f, 0.3f, 0.4f};
    Tarn::Impl::TRS placed;
    // Position, turn and scale all differ from the neutral ones. The template has to keep y = 1.5
    // and the scale, and drop x, z and the turn.
    placed.translation = {3.0, 1.5, -2.0};
    placed.rotation = filament::math::quat::fromAxisAngle(filament::math::double3(0, 1, 0), 0.7);
    placed.scale = {2.0, 3.0, 4.0};
    door->setTransform(placed.toMatrix());
    // An empty name leads to a generated one, numbered by the template's place in the list: the
    // second gets "Annotation #2".
    AnnotationItem* unnamed = f.AddTo<AnnotationItem>(f.l1, "");

    AnnotationItem* first = CopyAsAnnotationItem(door);
    AnnotationItem* second = CopyAsAnnotationItem(unnamed);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetName(), "door");
    EXPECT_EQ(second->GetName(), "Annotation #2");
    EXPECT_EQ(f.project->annotationPrototypes, (std::vector<AnnotationItem*>{first, second}));
    EXPECT_EQ(first->anchor, 4);
    EXPECT_EQ(first->color, door->color);
    Tarn::Impl::TRS kept;
    // The matrix is split into its parts again, so they can be compared with a tolerance instead
    // of bit by bit.
    kept.fromMatrix(first->transform());
    EXPECT_NEAR(kept.translation.x, 0.0, 1e-9);
    EXPECT_NEAR(kept.translation.y, 1.5, 1e-9);
    EXPECT_NEAR(kept.translation.z, 0.0, 1e-9);
    EXPECT_NEAR(kept.scale.x, 2.0, 1e-9);
    EXPECT_NEAR(kept.scale.z, 4.0, 1e-9);
    // No rotation means w = 1 or w = -1, since a quaternion and its negative describe the same
    // turn.
    EXPECT_NEAR(std::abs(kept.rotation.w), 1.0, 1e-9);

    // Removing the current template takes it out of the list only.
    f.project->labelingTemplate = first;
    auto body = [&] { RenderClassIdAndElevation(first); };
    // The button's id is hashed from its full label, so the icon, the two spaces and the localized
    // text must match exactly.
    const std::string label = std::string(Tarn::kIconDelete) + "  " + Localize("Remove Template");
    ImVec2 at;
    ASSERT_TRUE(locate(id(label.c_str()), body, &at));
    click(at, body);
    EXPECT_EQ(f.project->annotationPrototypes, std::vector<AnnotationItem*>{second});
    EXPECT_EQ(f.project->labelingTemplate, nullptr);
    // The list does not own the annotation, so the pointer stays valid after the removal.
    EXPECT_TRUE(ReferenceInfo::IsAlive(first));
}

} // namespace
