// Linking POIs to the areas they describe, as undoable history entries.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandTestSupport.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Plan/ShapeData.h"
#include "Tarn/Studio/IntegrationUI/Command/POILinkOperations.h"
#include "Tarn/Studio/Command/Localize.h"

using namespace Tarn::Studio;
using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;
using double3 = filament::math::double3;

namespace {

// Layer L2 holds nested rooms: Hall (x 0..30, plan y 0..30) around Office (x 20..28, y 20..28),
// the line work Wall and, apart, Store (x 100..110). POIs: in the office, in the hall only, and
// outside every room (that one linked to G1 beforehand).
struct RoomsFixture : CommandFixture {
    RoomsFixture() {
        hall = Room("Hall", 0, 30);
        office = Room("Office", 20, 8);
        auto* wall = AddTo<GeometryItem>(l2, "Wall");
        Tarn::Impl::FeatureD& lines = GeometryItem::GetShapeData(*wall);
        // Line work encloses no area and must not be taken for a room, although this diagonal runs
        // through both Hall and Office.
        lines.flags = Tarn::Impl::FeatureD::KindLines;
        lines.vertices = {{0, 0, 0}, {50, 0, -50}};
        Tarn::ShapeData::addSegment(lines, 2, Tarn::ShapeData::OpenChain{});
        store = Room("Store", 100, 10);
        inOffice = Poi("in office", {24, 0, -25});
        inHall = Poi("in hall", {3, 0, -4});
        outside = Poi("outside", {60, 0, -60});
        outside->SetGeometry(g1);
        // The setup is left unmarked and flushed, so the tests count only the entries of their own
        // operations.
        ClearChangeFlags(*project);
        Manager().Flush();
    }

    // Scales the 10 x 10 square of AddSquare about its corner. For Office, with corner 20 and size
    // 8, x = 30 becomes 20 + 10 * 0.8 = 28 and z = -30 becomes -28.
    GeometryItem* Room(const std::string& name, double corner, double size) {
        GeometryItem* room = AddSquare(l2, name, corner, -corner);
        Tarn::Impl::FeatureD& data = GeometryItem::GetShapeData(*room);
        for (auto& v : data.vertices) {
            v.x = corner + (v.x - corner) * size / 10.0;
            v.z = -corner + (v.z + corner) * size / 10.0;
        }
        // The vertices were written directly, so the shape is marked as changed before the update.
        room->GetPlanShape()->flags |= Tarn::Plan::Object::Changed;
        room->GetPlanShape()->update();
        return room;
    }

    POIItem* Poi(const std::string& name, const double3& position) {
        POIItem* poi = AddTo<POIItem>(l1, name);
        poi->setPosition(position);
        return poi;
    }

    GeometryItem* hall = nullptr;
    GeometryItem* office = nullptr;
    GeometryItem* store = nullptr;
    POIItem* inOffice = nullptr;
    POIItem* inHall = nullptr;
    POIItem* outside = nullptr;
};

TEST(POILinkOperations, LinksEachPOIToTheRoomWithTheNearestCentreInOneEntry) {
    RoomsFixture f;
    const std::string dump = DumpDocument(*f.project, false);
    // M1 is no POI; it is in the list to be passed over.
    std::vector<Identifiable*> selection{f.inOffice, f.m1, f.inHall, f.outside};
    LinkPOIsAutomatically(selection, f.l2);
    Manager().Flush();

    // At x 24, z -25 the POI lies in Hall and in Office: 1 unit from the Office centre (24, -24)
    // and about 13.5 from the Hall centre (15, -15).
    EXPECT_EQ(f.inOffice->geometry, f.office);
    EXPECT_EQ(f.inHall->geometry, f.hall);
    EXPECT_EQ(f.outside->geometry, f.g1); // no room contains it: its link stays
    // The link can also be found from the room's side, where the POI is listed as a dependent.
    const auto* dependents = f.project->links.Find(f.office);
    ASSERT_NE(dependents, nullptr);
    EXPECT_EQ(dependents->count(f.inOffice), 1u);
    ASSERT_EQ(Manager().History().Size(), 1);
    EXPECT_STREQ(Manager().History().Current()->command->name(),
                 Localize("POI - Link Automatically To.."));

    Undo();
    EXPECT_EQ(DumpDocument(*f.project, false), dump);

    // Linking again to the same rooms changes nothing a second time.
    Redo();
    const std::string linked = DumpDocument(*f.project, true);
    LinkPOIsAutomatically(selection, f.l2);
    Manager().Flush();
    EXPECT_EQ(DumpDocument(*f.project, true), linked);
}

TEST(POILinkOperations, GenerateAddsLinkedPOIsAtCentresAndSelectsOnlyThem) {
    RoomsFixture f;
    const std::string dump = DumpDocument(*f.project, false);
    const size_t before = f.l3->items.size();
    // The POI among the rooms yields nothing: three rooms give three new POIs.
    std::vector<Identifiable*> selection{f.hall, f.inHall, f.office, f.store};
    GenerateAndLinkShapes(selection, f.l3);
    Manager().Flush();

    ASSERT_EQ(f.l3->items.size(), before + 3);
    // Midpoints of the rooms: Hall 0..30 gives 15, Office 20..28 gives 24, Store 100..110 gives
    // 105, with z the negative of plan y.
    const double3 centres[] = {{15, 0, -15}, {24, 0, -24}, {105, 0, -105}};
    GeometryItem* rooms[] = {f.hall, f.office, f.store};
    std::vector<Identifiable*> created;
    for (int i = 0; i < 3; ++i) {
        // New POIs are appended to the layer in the order of the selected rooms.
        POIItem* poi = f.l3->items[before + i]->asPOIItem();
        ASSERT_NE(poi, nullptr);
        EXPECT_EQ(poi->geometry, rooms[i]);
        const double3 p = poi->worldPosition();
        EXPECT_NEAR(p.x, centres[i].x, 1e-9);
        EXPECT_NEAR(p.z, centres[i].z, 1e-9);
        created.push_back(poi);
    }
    // The lists must match in order too, so neither the rooms nor the old POI may remain selected.
    EXPECT_EQ(f.project->selection.selectedList, created);
    ASSERT_EQ(Manager().History().Size(), 1);

    Undo();
    EXPECT_EQ(DumpDocument(*f.project, false), dump);
}

TEST(POILinkOperations, UnlinkRemovesLinksAndOneUndoRestoresThem) {
    RoomsFixture f;
    const std::string dump = DumpDocument(*f.project, false);
    // The fixture gives inHall no link; a POI without one must not disturb the unlinking of the
    // others.
    std::vector<Identifiable*> selection{f.p1, f.inHall, f.outside};
    UnlinkPOIs(selection);
    Manager().Flush();
    EXPECT_EQ(f.p1->geometry, nullptr);
    EXPECT_EQ(f.outside->geometry, nullptr);
    ASSERT_EQ(Manager().History().Size(), 1);
    EXPECT_STREQ(Manager().History().Current()->command->name(), Localize("POI - Unlink"));
    Undo();
    EXPECT_EQ(DumpDocument(*f.project, false), dump);
}

} // namespace
