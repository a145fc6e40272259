// The survey item kinds as the document sees them once the library registered them: names,
// bits, item type numbers and asset types, the stage's clip-range notice, and street-view
// browsing.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "Studio/IntegrationUI/Document/DocumentTestSupport.h"
#include "Tarn/Studio/IntegrationUI/Document/AnnotationItem.h"
#include "Tarn/Studio/IntegrationUI/Document/BuiltInKinds.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemKindTable.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeFactoryBase.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/PointCloudItem.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/StreetViewItem.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/StreetViewStepping.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/VectorMapItem.h"

using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;

namespace {

// Checks the survey item kinds against the registries that hold them and then drives two
// behaviours of live objects. A table row gives what one kind should answer to; the registration
// test looks it up by type, name, item type number and asset type, then builds a bare object that
// has to agree with the same row. The other tests need no table: one sends the clip-range notice
// to three items and reads their pending bits, the other walks the street-view toggle out and back
// through the project's selection.
struct SurveyKind {
    const char* name;
    std::type_index type;
    std::int32_t itemType;
    std::int32_t assetType;
    const char* kindName;
};

// A row added here also needs the count of distinct bits at the end of the registration test
// raised.
const SurveyKind kSurveyKinds[] = {
        {"PointCloudItem", typeid(PointCloudItem), kItemTypePointCloud, kAssetPointCloud,
         "PointCloud"},
        {"StreetViewItem", typeid(StreetViewItem), kItemTypeStreetView, kAssetStreetView,
         "StreetView"},
        {"VectorMapItem", typeid(VectorMapItem), kItemTypeVectorMap, kAssetVectorMap, "VectorMap"},
};

} // namespace

TEST(SurveyItems, KindsAreRegisteredWithTheirNamesBitsNumbersAndAssetTypes) {
    const TypeRegistry& registry = TypeRegistry::Instance();
    // The document's own kinds take the bits up to 0x1000 (UnknownItem last).
    const std::uint32_t documentBits = (registry.TypeBitOf("UnknownItem") << 1) - 1;
    // The mask above is (0x1000 << 1) - 1 = 0x1FFF, which covers the document's bits only while
    // UnknownItem holds the highest of them, so the test stops if that bit has moved.
    ASSERT_EQ(registry.TypeBitOf("UnknownItem"), 0x1000u);
    std::set<std::uint32_t> bits;
    for (const SurveyKind& kind : kSurveyKinds) {
        SCOPED_TRACE(kind.name);
        TypeFactoryBase* factory = registry.FindFactory(kind.type);
        ASSERT_NE(factory, nullptr);
        EXPECT_EQ(registry.FindByName(kind.name), kind.type);
        EXPECT_STREQ(factory->name(), kind.name);
        const std::uint32_t bit = registry.TypeBitOf(kind.name);
        // A bit of 0 would pass the overlap and plan mask checks below without proving anything,
        // so it is ruled out first.
        EXPECT_NE(bit, 0u);
        EXPECT_EQ(bit & documentBits, 0u) << "a bit of the document's own kinds";
        EXPECT_NE(SceneItemTypeMask() & bit, 0u) << "not among the scene kinds";
        EXPECT_EQ(PlanItemTypeMask() & bit, 0u);
        bits.insert(bit);

        EXPECT_EQ(ItemKindTable::Instance().KindOfItemType(kind.itemType), kind.type);
        const ItemKindTable::Entry* shower =
                ItemKindTable::Instance().KindOfAssetType(kind.assetType);
        ASSERT_NE(shower, nullptr);
        EXPECT_EQ(shower->type, kind.type);
        EXPECT_EQ(shower->itemType, kind.itemType);

        // A bare object: the kind's factory and number, an item that shows an asset.
        std::unique_ptr<TypeBase> object(factory->create());
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->typeFactory(), factory);
        // The static cast is unchecked and relies on these kinds deriving from Identifiable.
        auto* item = static_cast<Identifiable*>(object.get())->asItem();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->itemType, kind.itemType);
        EXPECT_NE(item->asItemAssetable(), nullptr);
        EXPECT_STREQ(item->typeName(), kind.name);
        EXPECT_STREQ(item->kindName(), kind.kindName);
        EXPECT_EQ(factory->cloneItem(*item, nullptr, "copy"), nullptr);
    }
    // The set drops repeats, so fewer than three means that two kinds share a bit.
    EXPECT_EQ(bits.size(), 3u);
    // Numbers and asset types nobody registered find nothing.
    EXPECT_FALSE(ItemKindTable::Instance().KindOfItemType(9999));
    EXPECT_EQ(ItemKindTable::Instance().KindOfAssetType(kAssetUnknown), nullptr);
    EXPECT_EQ(ItemKindTable::Instance().KindOfAssetType(kAssetTexture), nullptr);
}

TEST(SurveyItems, StageClipRangeMarksPointCloudSettingsAndStreetViewRange) {
    PointCloudItem cloud;
    StreetViewItem view;
    VectorMapItem map;
    // Cleared first, so that bits left by construction do not count and the exact comparisons
    // below see only what the notice set.
    cloud.pending = view.pending = map.pending = 0;
    cloud.onStageClipRangeChanged();
    view.onStageClipRangeChanged();
    map.onStageClipRangeChanged();
    EXPECT_EQ(cloud.pending, PointCloudItem::kPendingMain | PointCloudItem::kPendingBlueprint);
    EXPECT_EQ(view.pending, StreetViewItem::kPendingRange);
    EXPECT_EQ(map.pending, 0u);
}

TEST(SurveyItems, StreetViewToggleGoesThereAndBack) {
    ProjectFixture f(kLayerShape);
    Selection& s = f.project->selection;
    s.currentStage = f.stage;
    s.currentLayer = f.layer;
    auto* shape = f.AddItem<AnnotationItem>();
    s.Select(shape);

    ToggleStreetViewBrowsing(s); // no layer takes street views: nothing happens
    EXPECT_EQ(s.currentLayer, f.layer);

    Layer* arrows = AddLayer(f, f.stage, kLayerArrow);
    auto* view = AddTo<StreetViewItem>(arrows);
    // Records the view as the stage's entry for its kind; it is the item expected to be selected
    // once the toggle has gone there.
    f.stage->currentByKind.insert_or_assign(typeid(StreetViewItem), view);
    s.kindFilter = kItemTypeStreetView; // a filter that the street-view layer passes

    DocumentContext::Instance().SetCurrentMode(InteractionMode::EllipseDrawing);
    ToggleStreetViewBrowsing(s); // only in the default mode
    EXPECT_EQ(s.currentLayer, f.layer);
    // The next toggle needs the default mode again, and as the context is one shared instance,
    // another mode would also carry over into later tests.
    DocumentContext::Instance().SetCurrentMode(InteractionMode::Navigation);

    ToggleStreetViewBrowsing(s);
    EXPECT_EQ(s.currentLayer, arrows);
    // Going there resets the filter even though its value matches the street-view kind. The old
    // value must survive somewhere, as the way back is expected to restore it.
    EXPECT_EQ(s.kindFilter, -1);
    EXPECT_EQ(Selected(s), std::vector<Identifiable*>{view});

    ToggleStreetViewBrowsing(s);
    EXPECT_EQ(s.currentLayer, f.layer);
    EXPECT_EQ(s.kindFilter, kItemTypeStreetView);
    EXPECT_EQ(Selected(s), std::vector<Identifiable*>{shape});
    EXPECT_EQ(s.primary, shape);
}
