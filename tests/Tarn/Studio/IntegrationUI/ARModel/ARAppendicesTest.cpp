// The stage, model and custom-range appendices: their JSON (key order, empty texts for unset or
// deleted targets, round trips) and the custom-range links made from shapes.

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Studio/IntegrationUI/ProjectFile/ProjectFileTestSupport.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Plan/ShapeData.h"
#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARCustomRange.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARModel.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARProject.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARStage.h"
#include "Tarn/Studio/IntegrationUI/ARModel/PathFinderConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/CustomRangeLinks.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ARRegistrations.h"
#include "Tarn/Studio/IntegrationUI/ARModel/IndicatorConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/StateMachineStore.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeFactoryBase.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/DeserializerBase.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Provider.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerBase.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

using filament::math::double3;

std::vector<std::string> KeysOf(const nlohmann::ordered_json& value) {
    std::vector<std::string> keys;
    for (const auto& [key, member] : value.items()) keys.push_back(key);
    return keys;
}

/// The appendix written by the writer its kind's factory finds.
nlohmann::ordered_json Write(Appendix& appendix) {
    nlohmann::ordered_json value;
    SerializerBase* writer = appendix.typeFactory()->serializer(1, 0);
    EXPECT_NE(writer, nullptr);
    if (writer != nullptr) {
        EXPECT_TRUE(writer->serialize(&appendix, &value, nullptr));
    }
    return value;
}

void Read(Appendix& appendix, const nlohmann::ordered_json& value, Project* project) {
    const nlohmann::json plain = nlohmann::json::parse(value.dump());
    Provider provider;
    provider.Reset(project, ResolveMode::Upsert);
    DeserializerBase* reader = appendix.typeFactory()->deserializer(1, 0);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(reader->deserialize(&appendix, &plain, &provider, nullptr));
}

class ARAppendicesTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterARModel(); }
    template <class T> T* Make() {
        T* appendix = Project::CreateItem<T>(f.project);
        EXPECT_NE(appendix, nullptr);
        return appendix;
    }
    /// A square of the layer with its corner at (x, -z) and the given side.
    GeometryItem* Square(const std::string& name, double x, double z, double side) {
        auto* geometry = f.AddItem<GeometryItem>(name);
        Tarn::Impl::FeatureD& data = GeometryItem::GetShapeData(*geometry);
        data.vertices = {
                {x, 0, -z}, {x + side, 0, -z}, {x + side, 0, -z - side}, {x, 0, -z - side}};
        Tarn::ShapeData::addSegment(data, 4, Tarn::ShapeData::ClosedRing{});
        geometry->GetPlanShape()->flags |= Tarn::Plan::Object::Changed;
        geometry->GetPlanShape()->update();
        return geometry;
    }

    Testing::ProjectFixture f{kLayerShape};
};

TEST_F(ARAppendicesTest, StageAppendixWritesItsReferencesInOrderAndReadsThemBack) {
    auto* stage = Make<AppendixARStage>();
    EXPECT_EQ(Write(*stage).dump(),
              R"({"type":"AppendixARStage","indicatorConfig":"",)"
              R"("pathFinderConfig":"","poiConfig":"","map":"","ibl":"","hf":""})");

    auto* indicator = Project::CreateItem<IndicatorConfigAR>(f.project, "stage indicators");
    Asset* map = Project::CreateItem<Asset>(f.project, "map");
    Asset* hf = Project::CreateItem<Asset>(f.project, "hf");
    EXPECT_TRUE(stage->indicatorConfig.Assign(indicator));
    EXPECT_FALSE(stage->indicatorConfig.Assign(indicator)); // the same target changes nothing
    AssignAsset(stage->map, map);
    AssignAsset(stage->hf, hf);
    auto* paths = Project::CreateItem<PathFinderConfigAR>(f.project, "stage paths");
    EXPECT_TRUE(stage->pathFinderConfig.Assign(paths));
    const nlohmann::ordered_json written = Write(*stage);
    EXPECT_EQ(KeysOf(written),
              (std::vector<std::string>{"type", "indicatorConfig", "pathFinderConfig", "poiConfig",
                                        "map", "ibl", "hf"}));
    EXPECT_EQ(written["indicatorConfig"], EncodeBase64(indicator->GetUUID()));
    EXPECT_EQ(written["map"], EncodeBase64(map->GetUUID()));
    EXPECT_EQ(written["pathFinderConfig"], EncodeBase64(paths->GetUUID()));
    EXPECT_EQ(written["ibl"], "");

    auto* copy = Make<AppendixARStage>();
    Read(*copy, written, f.project);
    EXPECT_EQ(copy->indicatorConfig.Get(), indicator);
    EXPECT_EQ(copy->pathFinderConfig.Get(), paths);
    EXPECT_EQ(copy->map.asset, map);
    EXPECT_EQ(copy->hf.asset, hf);
    EXPECT_EQ(copy->ibl.asset, nullptr);
    EXPECT_EQ(Write(*copy), written);

    // A deleted configuration is written as the empty text.
    f.project->DestroyObject(indicator);
    EXPECT_EQ(Write(*stage)["indicatorConfig"], "");
}

TEST_F(ARAppendicesTest, ModelAppendixCarriesClassIdBehaviourAndStateMachine) {
    auto* model = Make<AppendixARModel>();
    GeometryItem* room = Square("room", 0, 0, 10);
    model->classId = "door";
    model->objectConfig.visibility = ObjectConfigAR::kNavigation;
    model->objectConfig.customRange.Assign(room);
    model->fsm = UUIDGenerator::Instance().Generate();
    const nlohmann::ordered_json written = Write(*model);
    EXPECT_EQ(KeysOf(written),
              (std::vector<std::string>{"type", "classId", "renderingRange", "actionRange",
                                        "visibility", "customRange", "fsm"}));
    EXPECT_EQ(written["renderingRange"], 20.0);
    EXPECT_EQ(written["fsm"], EncodeBase64(model->fsm));

    auto* copy = Make<AppendixARModel>();
    Read(*copy, written, f.project);
    EXPECT_EQ(copy->classId, "door");
    EXPECT_EQ(copy->objectConfig.customRange.Get(), room);
    EXPECT_EQ(copy->fsm, model->fsm);
    EXPECT_EQ(Write(*copy), written);

    // A state machine text that is not 16 bytes of base64 names none.
    nlohmann::ordered_json odd = written;
    odd["fsm"] = "abc";
    Read(*copy, odd, f.project);
    EXPECT_TRUE(copy->fsm.isNil());
    EXPECT_EQ(Write(*copy)["fsm"], "AAAAAAAAAAAAAAAAAAAAAA==");

    // The factory's copy takes the three fields and is read as wholly changed.
    Appendix* clone = model->typeFactory()->cloneAppendix(*model);
    ASSERT_NE(clone, nullptr);
    auto* cloned = static_cast<AppendixARModel*>(clone);
    EXPECT_EQ(cloned->classId, "door");
    EXPECT_EQ(cloned->objectConfig.customRange.target, room);
    EXPECT_EQ(cloned->fsm, model->fsm);
    EXPECT_EQ(static_cast<std::uint32_t>(cloned->pending), Statable::kPendingAll);
    delete clone;

    // The object configuration of a model item is its appendix's; without one there is none.
    // (The expansion gives every model item its appendix: tarn_ar_tests.)
    auto* item = f.AddItem<ModelItem>("chair");
    item->RemoveAppendixOfType(typeid(AppendixARModel));
    EXPECT_EQ(GetObjectConfig(item), nullptr);
    item->AttachAppendix(Make<AppendixARModel>());
    ASSERT_NE(GetObjectConfig(item), nullptr);
    EXPECT_EQ(GetCustomRangeLink(item), &GetObjectConfig(item)->customRange);
}

TEST_F(ARAppendicesTest, ProjectAppendixWritesBackTheMachinesItReadWithoutAnEditor) {
    // A program without the state-machine editor has no store installed.
    struct StoreSwap {
        StateMachineStore kept = GetStateMachineStore();
        StoreSwap() { GetStateMachineStore() = StateMachineStore{}; }
        ~StoreSwap() { GetStateMachineStore() = kept; }
    } swap;
    auto* appendix = Make<AppendixARProject>();
    nlohmann::ordered_json written = Write(*appendix);
    ASSERT_TRUE(written.contains("fsm"));
    EXPECT_TRUE(written["fsm"].is_null());

    const nlohmann::ordered_json machines = {{"version", 4},
                                             {"FSMs", {{{"name", "door"}, {"id", 1}}}},
                                             {"flags", nlohmann::ordered_json::array()}};
    written["fsm"] = machines;
    Read(*appendix, written, f.project);
    // The reader's values keep no member order; the members are the file's.
    const nlohmann::json read(machines);
    EXPECT_EQ(nlohmann::json(Write(*appendix)["fsm"]), read);
    EXPECT_EQ(nlohmann::json(Write(*appendix)["fsm"]), read); // a second save loses nothing

    // Reading a file without machines forgets those of the file read before.
    written["fsm"] = nullptr;
    Read(*appendix, written, f.project);
    EXPECT_TRUE(Write(*appendix)["fsm"].is_null());
    written.erase("fsm");
    Read(*appendix, written, f.project);
    EXPECT_TRUE(Write(*appendix)["fsm"].is_null());
}

TEST_F(ARAppendicesTest, CustomRangeAppendixRoundTripsAndForgetsADeletedShape) {
    auto* range = Make<AppendixARCustomRange>();
    GeometryItem* room = Square("room", 0, 0, 10);
    range->customRange.Assign(room);
    const nlohmann::ordered_json written = Write(*range);
    EXPECT_EQ(KeysOf(written), (std::vector<std::string>{"type", "customRange"}));
    auto* copy = Make<AppendixARCustomRange>();
    Read(*copy, written, f.project);
    EXPECT_EQ(copy->customRange.Get(), room);

    f.project->DestroyObject(room);
    EXPECT_EQ(Write(*range)["customRange"], "");
    range->update(); // the poll empties the reference
    EXPECT_EQ(range->customRange.target, nullptr);
}

TEST_F(ARAppendicesTest, AnItemAppendixAsksForVisitsOnlyWhileItsRangeIsSet) {
    // A model item with its appendix (the AR expansion gives every model item one): at rest the
    // item asks for no visit (an editor at rest does no work for it).
    GeometryItem* room = Square("room", 0, 0, 10);
    auto* chair = f.AddItem<ModelItem>("chair");
    if (chair->GetAppendix(typeid(AppendixARModel)) == nullptr) {
        chair->AttachAppendix(Make<AppendixARModel>());
    }
    auto* appendix = static_cast<AppendixARModel*>(chair->GetAppendix(typeid(AppendixARModel)));
    ASSERT_NE(appendix, nullptr);
    for (int i = 0; i < 3; ++i) f.project->update();
    EXPECT_FALSE(appendix->watchesOthers());
    EXPECT_FALSE(chair->IsVisitDue());

    // A set range is polled in every frame (its shape may change or go), as the property panel
    // sets it: the appendix asks for its host's visit.
    appendix->objectConfig.customRange.Assign(room);
    appendix->RequestVisit();
    EXPECT_TRUE(appendix->watchesOthers());
    for (int i = 0; i < 3; ++i) {
        f.project->update();
        EXPECT_TRUE(chair->IsVisitDue());
    }
    // The shape goes (out of its layer first, as a removal takes it): the poll empties the
    // range, and the visits stop.
    auto& items = f.layer->items;
    items.erase(std::remove(items.begin(), items.end(), room), items.end());
    f.project->DestroyObject(room);
    f.project->update();
    EXPECT_EQ(appendix->objectConfig.customRange.target, nullptr);
    EXPECT_FALSE(appendix->watchesOthers());
    f.project->update();
    EXPECT_FALSE(chair->IsVisitDue());
}

TEST_F(ARAppendicesTest, AutomaticLinksChooseTheContainingShapeWithTheNearestCentre) {
    // Hall (0..30) around Office (20..28) and, apart, Store; two POIs in the hall, one inside
    // the office, one outside every shape that had a range before.
    GeometryItem* hall = Square("hall", 0, 0, 30);
    GeometryItem* office = Square("office", 20, 20, 8);
    Square("store", 100, 100, 10);
    auto addPOI = [&](const char* name, double3 position) {
        auto* poi = f.AddItem<POIItem>(name);
        poi->setPosition(position);
        poi->AttachAppendix(Make<AppendixARCustomRange>());
        f.project->selection.selected.insert(poi);
        return poi;
    };
    POIItem* inOffice = addPOI("in office", {24, 0, -25});
    POIItem* inHall = addPOI("in hall", {3, 0, -4});
    POIItem* outside = addPOI("outside", {60, 0, -60});
    GetCustomRangeLink(outside)->Assign(hall);

    LinkCustomRangesAutomatically(f.layer);
    EXPECT_EQ(GetCustomRangeLink(inOffice)->target, office);
    EXPECT_EQ(GetCustomRangeLink(inHall)->target, hall);
    EXPECT_EQ(GetCustomRangeLink(outside)->target, nullptr);

    // "As Custom Range of..": every item of the layer inside the shape.
    AssignCustomRangeToLayer(hall, f.layer);
    EXPECT_EQ(GetCustomRangeLink(inOffice)->target, hall);
    EXPECT_EQ(GetCustomRangeLink(inHall)->target, hall);
    EXPECT_EQ(GetCustomRangeLink(outside)->target, nullptr);
}

TEST_F(ARAppendicesTest, AutomaticLinksKeepTheEarlierShapeOnATie) {
    GeometryItem* first = Square("first", 0, 0, 10);
    Square("second", 0, 0, 10);
    auto* poi = f.AddItem<POIItem>("poi");
    poi->setPosition({5, 0, -5});
    poi->AttachAppendix(Make<AppendixARCustomRange>());
    f.project->selection.selected.insert(poi);
    LinkCustomRangesAutomatically(f.layer);
    EXPECT_EQ(GetCustomRangeLink(poi)->target, first);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
