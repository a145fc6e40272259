#include <gtest/gtest.h>

#include "DocumentTestSupport.h"
#include "Tarn/Plan/Label.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemAssetable.h"
#include "Tarn/Studio/IntegrationUI/Document/LocaleConfig.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"

using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;

namespace {

// An appendix that counts its updates; `watching` stands for a set reference it polls.
class TickAppendix : public Appendix {
public:
    TARN_DOCUMENT_TYPE(TickAppendix)
    TypeFactoryBase* typeFactory() const override;
    void update() override {
        ++ticks;
        pending &= 0u;
    }
    bool watchesOthers() const override { return watching; }
    int ticks = 0;
    bool watching = false;
};

class TickAppendixTypeFactory final
    : public KindTypeFactory<TickAppendixTypeFactory, TickAppendix> {
public:
    static constexpr const char* kName = "TickAppendix";
};

TypeFactoryBase* TickAppendix::typeFactory() const { return TickAppendixTypeFactory::Get(); }

// An asset item that counts its updates and the asset changes its poll reports.
class CountingAssetItem : public ItemAssetable {
public:
    TARN_DOCUMENT_TYPE(CountingAssetItem)
    TypeFactoryBase* typeFactory() const override;
    void initialize() override { CreateNode(); }
    void update() override {
        ++updates;
        if (assetReference.pollChanged()) ++assetChanges;
        pending &= 0u;
    }
    int updates = 0;
    int assetChanges = 0;
};

class CountingAssetItemTypeFactory final
    : public KindTypeFactory<CountingAssetItemTypeFactory, CountingAssetItem> {
public:
    static constexpr const char* kName = "CountingAssetItem";
};

TypeFactoryBase* CountingAssetItem::typeFactory() const {
    return CountingAssetItemTypeFactory::Get();
}

void RegisterTick() {
    static const bool registered = [] {
        RegisterKind<TickAppendixTypeFactory>(TypeRegistry::Instance());
        RegisterKind<CountingAssetItemTypeFactory>(TypeRegistry::Instance());
        return true;
    }();
    (void)registered;
}

void Frames(Project* project, int count) {
    for (int i = 0; i < count; ++i) project->update();
}

} // namespace

// The per-frame update skips items that have nothing to do; everything that gives an item work
// must still reach it in the frame that follows.
TEST(TreeUpdate, QuietItemsStillSeeEveryChange) {
    RegisterTick();
    ProjectFixture f(kLayerGeneral);
    auto* geometry = f.AddItem<GeometryItem>();
    Frames(f.project, 3);

    // A pending bit set after quiet frames is consumed at the next frame.
    geometry->GetPlanShape()->flags &= ~Tarn::Plan::Object::Changed;
    geometry->pending |= GeometryItem::kPendingContent;
    Frames(f.project, 1);
    EXPECT_EQ(geometry->pending, 0u);
    EXPECT_NE(geometry->GetPlanShape()->flags & Tarn::Plan::Object::Changed, 0u);

    // An item put into the list directly (no pending bit anywhere) is walked.
    Frames(f.project, 2);
    auto* late = f.AddItem<GeometryItem>();
    late->pending = GeometryItem::kPendingContent;
    late->pending &= 0u; // clearing does not announce work
    late->GetPlanShape()->flags &= ~Tarn::Plan::Object::Changed;
    Frames(f.project, 1);
    late->pending |= GeometryItem::kPendingContent;
    Frames(f.project, 1);
    EXPECT_EQ(late->pending, 0u);

    // An appendix attached to a quiet item is updated once; it asks for nothing more until its
    // own state changes, or while it watches other objects.
    Frames(f.project, 2);
    auto* tick = static_cast<TickAppendix*>(geometry->GetOrCreateAppendix(typeid(TickAppendix)));
    ASSERT_NE(tick, nullptr);
    Frames(f.project, 4);
    EXPECT_EQ(tick->ticks, 1);
    tick->pending |= 0x10u;
    Frames(f.project, 3);
    EXPECT_EQ(tick->ticks, 2);
    tick->watching = true;
    tick->pending |= 0x10u;
    Frames(f.project, 4);
    EXPECT_EQ(tick->ticks, 6);
    tick->watching = false;
    Frames(f.project, 3);
    EXPECT_EQ(tick->ticks, 7);

    // A disabled item keeps its bits and gets its update once it is enabled again.
    geometry->setEnabled(false);
    geometry->pending |= GeometryItem::kPendingContent;
    Frames(f.project, 2);
    EXPECT_EQ(geometry->pending, GeometryItem::kPendingContent);
    geometry->setEnabled(true);
    Frames(f.project, 1);
    EXPECT_EQ(geometry->pending, 0u);
}

TEST(TreeUpdate, ALocaleChangeReachesEveryPOI) {
    ProjectFixture f(kLayerGeneral);
    auto* poi = f.AddItem<POIItem>();
    poi->textDisplay.texts[0] = "zero";
    poi->textDisplay.texts[3] = "three";
    const LocaleConfig saved = LocaleConfig::Current();
    LocaleConfig::Current().primary = 0;
    Frames(f.project, 2);
    EXPECT_EQ(*poi->GetLabel()->text, "zero");
    LocaleConfig::Current().primary = 3;
    Frames(f.project, 1);
    EXPECT_EQ(*poi->GetLabel()->text, "three");
    LocaleConfig::Current() = saved;
}

TEST(TreeUpdate, APOIAddedOrEditedAfterTheFirstFrameShowsItsText) {
    ProjectFixture f(kLayerGeneral);
    const int primary = LocaleConfig::Current().primary;
    Frames(f.project, 2);
    auto* poi = f.AddItem<POIItem>();
    poi->textDisplay.texts[primary] = "late";
    Frames(f.project, 1);
    ASSERT_NE(poi->GetLabel(), nullptr);
    ASSERT_NE(poi->GetLabel()->text, nullptr);
    EXPECT_EQ(*poi->GetLabel()->text, "late");

    Frames(f.project, 2);
    poi->textDisplay.texts[primary] = "two\nlines";
    poi->pending |= POIItem::kPendingText;
    Frames(f.project, 1);
    EXPECT_EQ(*poi->GetLabel()->text, "two\nlines");
    EXPECT_NE(poi->GetState() & Statable::kMultiLineLabel, 0u);
}

// Only what changed is visited: an item whose settings changed, asset items whose asset changed.
TEST(TreeUpdate, FrameWorkFollowsTheChange) {
    RegisterTick();
    ProjectFixture f(kLayerGeneral);
    Layer* other = Project::CreateItem<Layer>(f.project, "other");
    other->stage = f.stage;
    f.stage->layers.push_back(other);
    Asset* asset = Project::CreateItem<Asset>(f.project, "model.glb");
    f.project->assets.push_back(asset);
    auto* watcher = f.AddItem<CountingAssetItem>();
    watcher->assetReference.Set(asset);
    auto* bystander = Project::CreateItem<CountingAssetItem>(f.project, "bystander");
    bystander->SetParent(other);
    other->items.push_back(bystander);
    Frames(f.project, 2);
    EXPECT_EQ(watcher->assetChanges, 1); // the reference reports once after Set
    const int watcherBefore = watcher->updates;
    const int bystanderBefore = bystander->updates;
    EXPECT_GE(bystanderBefore, 1);

    Frames(f.project, 3); // nothing changed
    EXPECT_EQ(watcher->updates, watcherBefore);
    EXPECT_EQ(bystander->updates, bystanderBefore);

    watcher->pending |= Statable::kPendingRefresh; // a setting changed
    Frames(f.project, 2);
    EXPECT_EQ(watcher->updates, watcherBefore + 1);
    EXPECT_EQ(bystander->updates, bystanderBefore);

    asset->MarkChanged(); // the asset changed: its items poll once
    Frames(f.project, 3);
    EXPECT_EQ(watcher->updates, watcherBefore + 2);
    EXPECT_EQ(watcher->assetChanges, 2);
}
