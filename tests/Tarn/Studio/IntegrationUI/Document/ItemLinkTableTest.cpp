#include "Tarn/Studio/IntegrationUI/Document/ItemLinkTable.h"

#include "Tarn/Core/UUIDGenerator.h"

#include "DocumentTestSupport.h"

#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Selection.h"

#include <gtest/gtest.h>

#include <memory>

#include <vector>

using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;

namespace {

TEST(ItemLinkTableTest, LinksAreSetsWhoseEntriesStay) {
    ProjectFixture fixture;
    auto* target = Project::CreateItem<ProbeItem>(fixture.project);
    auto* dependent = Project::CreateItem<ProbeItem>(fixture.project);
    ItemLinkTable& links = fixture.project->links;

    links.unlink(target, dependent); // no entry: nothing, and none is made
    EXPECT_FALSE(links.HasEntry(target));

    links.link(target, dependent, true); // a new entry is made silently
    links.link(target, dependent, true); // already there: kept once, no hook
    ASSERT_NE(links.Find(target), nullptr);
    EXPECT_EQ(links.Find(target)->size(), 1u);
    EXPECT_TRUE(dependent->changed.empty());

    links.unlink(target, dependent);
    ASSERT_TRUE(links.HasEntry(target)); // an emptied entry stays
    EXPECT_TRUE(links.Find(target)->empty());

    links.link(target, dependent, true); // added to an existing entry: notified
    EXPECT_EQ(dependent->changed, std::vector<Identifiable*>{target});
    links.unlink(target, dependent, true);
    EXPECT_EQ(dependent->changed.size(), 2u);
}

TEST(ItemLinkTableTest, RemoveAllTellsOnlyLiveDependents) {
    ProjectFixture fixture;
    auto* target = Project::CreateItem<ProbeItem>(fixture.project);
    auto* live = Project::CreateItem<ProbeItem>(fixture.project);
    auto* gone = Project::CreateItem<ProbeItem>(fixture.project);
    ItemLinkTable& links = fixture.project->links;
    links.link(target, live);
    links.link(target, gone);
    delete gone; // destroyed without unlinking itself

    links.RemoveAll(target, true, false);
    EXPECT_EQ(live->changed, std::vector<Identifiable*>{target});
    EXPECT_TRUE(live->removed.empty());
    EXPECT_FALSE(links.HasEntry(target));

    links.link(target, live);
    links.RemoveAll(target, false, true); // silent
    EXPECT_TRUE(live->removed.empty());
    links.RemoveAll(live, true, true); // no entry: nothing
}

TEST(ObjectTypeIndexTest, ObjectsAreListedOncePerType) {
    ProjectFixture fixture;
    Project* project = fixture.project;
    ModelItem* item = fixture.AddItem<ModelItem>();
    project->changes.Add(typeid(ModelItem), item);
    project->changes.Add(typeid(ModelItem), nullptr);
    ASSERT_NE(project->changes.Objects(typeid(ModelItem)), nullptr);
    EXPECT_EQ(*project->changes.Objects(typeid(ModelItem)), ObjectTypeIndex::ObjectList{item});

    // An object made outside the project joins every index through RegisterObject.
    auto* adopted = new ModelItem();
    adopted->SetUUID(Tarn::UUIDGenerator::Instance().Generate());
    EXPECT_FALSE(project->IsIndexed(adopted));
    const std::uint32_t stamp = project->changes.StructureStamp(typeid(ModelItem));
    project->RegisterObject(adopted);
    EXPECT_TRUE(project->IsIndexed(adopted));
    EXPECT_EQ(adopted->GetOwner(), project);
    EXPECT_EQ(project->FindItem(adopted->GetUUID()), adopted);
    EXPECT_NE(project->changes.StructureStamp(typeid(ModelItem)), stamp);
    EXPECT_EQ(project->changes.Objects(typeid(ModelItem))->size(), 2u);
    // The project now owns it: Dispose frees it.

    // An object without a UUID joins the type index but never the UUID indexes: a malformed
    // all-zero reference must not resolve to it.
    auto* anonymous = new ModelItem();
    ASSERT_TRUE(anonymous->GetUUID().isNil());
    project->RegisterObject(anonymous);
    EXPECT_TRUE(project->IsIndexed(anonymous));
    EXPECT_EQ(project->FindObject(Tarn::UUID{}), nullptr);
    EXPECT_EQ(project->FindItem(Tarn::UUID{}), nullptr);
}

TEST(ObjectTypeIndexTest, RemovedObjectsLeaveTheirTypeAndMayComeBack) {
    // Objects of no project, each under the type it is entered under, which need not be its own.
    ObjectTypeIndex index;
    auto model = std::make_unique<ModelItem>();
    auto second = std::make_unique<ModelItem>();
    auto third = std::make_unique<ModelItem>();
    index.Add(typeid(ModelItem), model.get());
    index.Add(typeid(Layer), second.get());
    index.Add(typeid(Item), third.get());
    index.Add(typeid(Item), model.get()); // already in: ignored
    EXPECT_EQ(index.ObjectCount(), 3u);
    ASSERT_NE(index.FindType(third.get()), nullptr);
    EXPECT_EQ(*index.FindType(third.get()), typeid(Item));
    EXPECT_EQ(*index.FindType(second.get()), typeid(Layer));
    EXPECT_EQ(*index.FindType(model.get()), typeid(ModelItem));

    index.Remove(model.get());
    index.Remove(model.get()); // no longer there: nothing
    EXPECT_FALSE(index.Contains(model.get()));
    EXPECT_EQ(index.FindType(model.get()), nullptr);
    EXPECT_TRUE(index.Objects(typeid(ModelItem))->empty());
    EXPECT_EQ(index.ObjectCount(), 2u);

    index.Add(typeid(ModelItem), model.get());
    EXPECT_EQ(*index.Objects(typeid(ModelItem)), ObjectTypeIndex::ObjectList{model.get()});
    EXPECT_EQ(*index.FindType(model.get()), typeid(ModelItem));
    EXPECT_EQ(*index.Objects(typeid(Item)), ObjectTypeIndex::ObjectList{third.get()});
    EXPECT_EQ(index.ObjectCount(), 3u);
}

TEST(SelectionPruneTest, DropsDeadAndHiddenObjectsInPlace) {
    ProjectFixture fixture;
    Selection& selection = fixture.project->selection;
    ModelItem* first = fixture.AddItem<ModelItem>();
    ModelItem* middle = fixture.AddItem<ModelItem>();
    ModelItem* last = fixture.AddItem<ModelItem>();
    Identifiable* objects[] = {first, middle, last};
    selection.AddMany(objects, 3);
    ASSERT_EQ(selection.Count(), 3u);

    // Nothing to drop: no refresh (the list stays as the test left it).
    selection.selectedList.clear();
    selection.Prune();
    EXPECT_TRUE(selection.selectedList.empty());

    delete middle; // a disposed object is dropped without being called
    selection.Prune();
    EXPECT_EQ(selection.selectedList, (std::vector<Identifiable*>{first, last}));

    last->setHidden(true); // a live hidden object hears that it leaves
    selection.Prune();
    EXPECT_EQ(selection.selectedList, std::vector<Identifiable*>{first});
    EXPECT_EQ(last->GetState() & Statable::kSelected, 0u);
    EXPECT_NE(first->GetState() & Statable::kSelected, 0u);
}

TEST(SelectionTest, KindsMixOnlyWhenAllowedAndTheHashFollowsTheIds) {
    ProjectFixture fixture;
    Selection& selection = fixture.project->selection;
    ModelItem* model = fixture.AddItem<ModelItem>();
    EXPECT_EQ(selection.hash, 0u);
    Identifiable* one[] = {model};
    selection.AddMany(one, 1);
    EXPECT_EQ(selection.hash,
              1u ^ (static_cast<std::uint32_t>(model->GetId()) + 64u + 0x9E3779B9u));

    Identifiable* layer[] = {fixture.layer};
    selection.AddMany(layer, 1); // another kind: refused
    EXPECT_EQ(selection.Count(), 1u);
    selection.allowMixedKinds = true;
    selection.AddMany(layer, 1);
    EXPECT_EQ(selection.Count(), 2u);
    EXPECT_EQ(selection.primary, fixture.layer);

    selection.Reset();
    EXPECT_EQ(selection.Count(), 0u);
    EXPECT_EQ(model->GetState() & Statable::kSelected, 0u);
}

} // namespace
