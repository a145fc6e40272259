/*
 * Pins down how a project creates, indexes, orders, links, copies and finally frees its objects.
 * Tests add objects through CreateItem, which settles their id and UUID and enters them in the
 * project's index, and then check the outcome through lookups, stamps, flat lists or reference
 * records. An object can drop out of a lookup or a list and still belong to the project, so
 * several tests separate being found from being owned. The disposal and replacement tests also
 * reach shared state outside the project: the engine's object count and the reference registry.
 */
#include "Tarn/Studio/IntegrationUI/Document/Project.h"

#include "DocumentTestSupport.h"

#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceRegistry.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;
using Tarn::UUID;

namespace {

// Fills all the bytes with one value, which makes UUIDs that are easy to repeat on purpose and
// differ whenever the fill differs.
UUID MakeUUID(std::uint8_t fill) {
    UUID uuid;
    uuid.bytes.fill(fill);
    return uuid;
}

TEST(ProjectTest, IdsComeFromTheCounterUnlessGiven) {
    Project project;
    std::vector<std::int32_t> ids;
    // An id of -1 asks for the next counter value, while any other id here is taken as given and
    // leaves the counter alone. The three draws give 1, 2 and 3, the given 10 is kept, and the
    // last draw continues with 4 rather than 11.
    for (std::int32_t given : {-1, -1, -1, 10, -1}) {
        ids.push_back(static_cast<Identifiable*>(
                              Project::CreateItem(&project, typeid(Asset), "a", given, UUID{}))
                              ->GetId());
    }
    EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 2, 3, 10, 4}));
    EXPECT_EQ(project.idCounter.load(), 4);
}

TEST(ProjectTest, UUIDsAreKeptOrDrawnAndIndexed) {
    ProjectFixture fixture;
    Project* project = fixture.project;
    const UUID given = MakeUUID(0x5A);
    auto* item = Project::CreateItem<ModelItem>(project, "given", -1, given);
    auto* asset = Project::CreateItem<Asset>(project, "drawn");

    EXPECT_EQ(item->GetUUID(), given);
    EXPECT_EQ(project->FindObject(given), item);
    EXPECT_EQ(project->FindItem(given), item);
    // No UUID was passed, so one was drawn; version 4 is the random kind.
    EXPECT_EQ(asset->GetUUID().version(), 4);
    EXPECT_EQ(project->FindObject(asset->GetUUID()), asset);
    EXPECT_EQ(project->FindItem(asset->GetUUID()), nullptr); // assets are not items
    EXPECT_EQ(item->GetName(), "given");
    // Statable is not a kind that CreateItem can make, and the answer is null rather than an
    // object of some other kind.
    EXPECT_EQ(Project::CreateItem(project, typeid(Statable), "", -1, UUID{}), nullptr);
}

TEST(ProjectTest, FindItemAnswersTheLatestItemUnderARepeatedUUID) {
    // One index serves both lookups; an item whose UUID a later object of another kind takes
    // is still the item found under it, until an item takes the UUID or it goes.
    ProjectFixture fixture;
    Project* project = fixture.project;
    const UUID shared = MakeUUID(0x77);
    auto* first = Project::CreateItem<ModelItem>(project, "first", -1, shared);
    auto* asset = Project::CreateItem<Asset>(project, "asset", -1, shared);
    EXPECT_EQ(project->FindObject(shared), asset);
    // The asset took over the object lookup only. The item lookup passes over it and still answers
    // with the item created before it.
    EXPECT_EQ(project->FindItem(shared), first);

    auto* otherAsset = Project::CreateItem<Asset>(project, "other asset", -1, shared);
    EXPECT_EQ(project->FindObject(shared), otherAsset);
    EXPECT_EQ(project->FindItem(shared), first);
    EXPECT_EQ(project->DestroyObject(otherAsset), 1u);
    // Destroying the latest holder does not bring back the earlier one: the first asset still
    // exists under this UUID, but the object lookup now finds nothing. The item lookup is
    // untouched, since the destroyed object was not an item.
    EXPECT_EQ(project->FindObject(shared), nullptr);
    EXPECT_EQ(project->FindItem(shared), first);

    auto* second = Project::CreateItem<ModelItem>(project, "second", -1, shared);
    EXPECT_EQ(project->FindObject(shared), second);
    EXPECT_EQ(project->FindItem(shared), second);
    EXPECT_EQ(project->DestroyObject(second), 1u);
    EXPECT_EQ(project->FindItem(shared), nullptr); // the first item was replaced, not restored

    auto* third = Project::CreateItem<ModelItem>(project, "third", -1, shared);
    Project::CreateItem<Asset>(project, "last asset", -1, shared);
    EXPECT_EQ(project->FindItem(shared), third);
    EXPECT_EQ(project->DestroyObject(third), 1u);
    EXPECT_EQ(project->FindItem(shared), nullptr);
    // The last asset took the object lookup from the third item before that item was destroyed, so
    // removing the item must clear the item lookup without disturbing the asset's.
    EXPECT_NE(project->FindObject(shared)->asAsset(), nullptr);
    // Neither object can be found by UUID any more, yet the project still owns both, so each can
    // be destroyed and counts as one.
    EXPECT_EQ(project->DestroyObject(first), 1u);
    EXPECT_EQ(project->DestroyObject(asset), 1u);
}

TEST(ProjectTest, StampsChangePerKind) {
    ProjectFixture fixture;
    ChangeTable& changes = fixture.project->changes;
    const std::uint32_t layers = changes.StructureStamp(typeid(Layer));
    // Collecting the stamps in a set shows that no value repeats: the starting stamp plus those
    // after two additions, one hide and one show make five. Showing the item again therefore does
    // not return to the stamp it had before it was hidden.
    std::set<std::uint32_t> seen{changes.StructureStamp(typeid(ModelItem))};

    ModelItem* a = fixture.AddItem<ModelItem>();
    seen.insert(changes.StructureStamp(typeid(ModelItem)));
    fixture.AddItem<ModelItem>();
    seen.insert(changes.StructureStamp(typeid(ModelItem)));
    a->setHidden(true);
    seen.insert(changes.StructureStamp(typeid(ModelItem)));
    a->setHidden(false);
    seen.insert(changes.StructureStamp(typeid(ModelItem)));
    EXPECT_EQ(seen.size(), 5u);
    // Adding items to a layer and hiding them marks the items' own kind and leaves the layers'
    // stamp as it was.
    EXPECT_EQ(changes.StructureStamp(typeid(Layer)), layers);

    const std::uint32_t content = changes.ContentStamp(typeid(ModelItem));
    const std::uint32_t revision = fixture.project->selection.revision;
    // A content change has its own stamp, separate from the structure stamp, and also moves the
    // selection's revision on by exactly one. Layers have had no content change yet, so their
    // content stamp is still 0.
    a->MarkChanged();
    EXPECT_EQ(fixture.project->selection.revision, revision + 1);
    EXPECT_NE(changes.ContentStamp(typeid(ModelItem)), content);
    EXPECT_EQ(changes.ContentStamp(typeid(Layer)), 0u);

    // An object the table does not know changes nothing.
    const std::uint32_t before = changes.StructureStamp(typeid(ModelItem));
    // Constructed directly instead of through the project, so the project's change table has no
    // knowledge of it.
    ModelItem stranger;
    changes.Mark(&stranger, 0);
    changes.MarkContent(&stranger, 7);
    EXPECT_EQ(changes.StructureStamp(typeid(ModelItem)), before);
}

TEST(ProjectTest, ChangeStampFollowsTheHashCombineRule) {
    // A kind's first stamp: h XOR (e + h * 64 + (h >> 2) + 0x9E3779B9), arithmetic shift.
    EXPECT_EQ(ChangeTable::Combine(0, 5), 5u + 0x9E3779B9u);
    // The top bit is set to tell the two shifts apart: an arithmetic shift by 2 gives 0xE0000000,
    // a logical one 0x20000000. The product with 64 wraps to 0 in 32 bits, so the sum is
    // 0x7E3779B9 and the result 0xFE3779B9.
    EXPECT_EQ(ChangeTable::Combine(0x80000000u, 0),
              0x80000000u ^ (0x80000000u * 64u + 0xE0000000u + 0x9E3779B9u));
}

TEST(ProjectTest, LinkedObjectsComeFromARingOfSixteen) {
    ProjectFixture fixture;
    auto* target = Project::CreateItem<ProbeItem>(fixture.project);
    auto* dependent = Project::CreateItem<ProbeItem>(fixture.project);
    fixture.project->links.link(target, dependent);

    std::vector<Identifiable*>& first = fixture.project->GetLinkedObjects(target);
    EXPECT_EQ(first, std::vector<Identifiable*>{dependent});
    // The first call used one buffer and these fifteen use the others, so the result of the first
    // call is still intact after the loop.
    for (int i = 0; i < 15; ++i) {
        EXPECT_NE(&fixture.project->GetLinkedObjects(dependent), &first);
    }
    // The seventeenth call reuses the first buffer, so the reference held since the first call now
    // shows this answer, an empty list. A caller that needs a result for longer than fifteen
    // further calls has to copy it.
    std::vector<Identifiable*>& seventeenth = fixture.project->GetLinkedObjects(dependent);
    EXPECT_EQ(&seventeenth, &first);
    EXPECT_TRUE(seventeenth.empty());
}

TEST(ProjectTest, UpdateOrdersGroupsBeforeStagesAndRebuildsTheFlatLists) {
    ProjectFixture fixture;
    Project* project = fixture.project;
    StageGroup* root = fixture.root;
    Stage* a = fixture.stage;
    auto* group = Project::CreateItem<StageGroup>(project, "G");
    auto* b = Project::CreateItem<Stage>(project, "B");
    auto* c = Project::CreateItem<Stage>(project, "C");
    // The lists and the back pointers are filled by hand, with the group deliberately between two
    // stages. The pending flag on the root is what tells the update that there is something to
    // sort.
    root->children = {a, group, c};
    group->stageGroup = root;
    c->stageGroup = root;
    group->children = {b};
    b->stageGroup = group;
    root->pending |= Statable::kPendingRefresh;

    project->update();
    EXPECT_EQ(root->children, (std::vector<StageGroupable*>{group, a, c}));
    EXPECT_EQ(group->GetIndex(), 0);
    EXPECT_EQ(a->GetIndex(), 1);
    EXPECT_EQ(c->GetIndex(), 2);
    EXPECT_EQ(project->stageGroups, (std::vector<StageGroup*>{root, group}));
    // The flat list follows the tree depth first: the group now comes first, so its stage b
    // precedes a and c, although b was not a direct child of the root.
    EXPECT_EQ(project->stages, (std::vector<Stage*>{b, a, c}));
    EXPECT_EQ(project->pending, 0u);

    // A layer that gained items renumbers them at the next update.
    ModelItem* first = fixture.AddItem<ModelItem>();
    ModelItem* second = fixture.AddItem<ModelItem>();
    fixture.layer->items = {second, first};
    fixture.layer->pending |= Statable::kPendingRefresh;
    project->update();
    EXPECT_EQ(second->GetIndex(), 0);
    EXPECT_EQ(first->GetIndex(), 1);
}

TEST(ProjectTest, CloneCopiesTheAppendicesOverTheOnesOfANewObject) {
    ProjectFixture fixture;
    auto* source = Project::CreateItem<ProbeItem>(fixture.project, "source");
    static_cast<NoteAppendix*>(source->GetOrCreateAppendix(typeid(NoteAppendix)))->text = "kept";

    Identifiable* copy = CloneIdentifiable(source, nullptr, "copy");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetName(), "copy");
    ASSERT_EQ(copy->GetAppendices().size(), 1u);
    auto* note = static_cast<NoteAppendix*>(copy->GetAppendices().front());
    EXPECT_EQ(note->text, "kept");
    // The text is copied but the host is not: the copied appendix must point at its new owner, and
    // the project must index it as an object in its own right.
    EXPECT_EQ(note->GetHost(), copy);
    EXPECT_TRUE(fixture.project->IsIndexed(note));

    // Layers cannot be cloned, and a null source is accepted; both give null.
    EXPECT_EQ(CloneIdentifiable(fixture.layer, nullptr, "no copy"), nullptr);
    EXPECT_EQ(CloneIdentifiable(nullptr, nullptr, ""), nullptr);
}

TEST(ProjectTest, DisposeFreesEveryObjectTheProjectMade) {
    Tarn::Context& context = EngineContext();
    const std::size_t engineObjects = context.getObjectCount();
    ProjectFixture fixture;
    Project* project = fixture.project;
    std::vector<ReferenceInfo*> records;

    // Two objects under one UUID: only the later one is found, both belong to the project.
    const UUID shared = MakeUUID(0x11);
    auto* older = Project::CreateItem<ModelItem>(project, "older", -1, shared);
    auto* newer = Project::CreateItem<ModelItem>(project, "newer", -1, shared);
    ASSERT_NE(older, newer);
    EXPECT_EQ(project->FindObject(shared), newer);
    EXPECT_EQ(project->FindItem(shared), newer);
    EXPECT_EQ(older->GetOwner(), project);
    records.push_back(older->GetRecord());
    records.push_back(newer->GetRecord());
    // An asset that is not (or no longer) in the asset list, and one that is.
    records.push_back(Project::CreateItem<Asset>(project, "removed")->GetRecord());
    auto* listed = Project::CreateItem<Asset>(project, "listed");
    project->assets.push_back(listed);
    records.push_back(listed->GetRecord());
    // An appendix taken out of its host's list.
    ModelItem* host = fixture.AddItem<ModelItem>();
    records.push_back(host->GetOrCreateAppendix(typeid(NoteAppendix))->GetRecord());
    // The appendix leaves the host's list, so disposing the host's appendices alone would not
    // reach it. Its record must still end up disposed with the project.
    host->RemoveAppendixOfType(typeid(NoteAppendix));
    // Assets go last: an item still sees its asset while it is destroyed.
    Project::CreateItem<ProbeItem>(project)->watched = listed;
    // The list is shared by all probe items, so deaths noted by earlier tests are dropped before
    // the disposal adds its own entry.
    ProbeItem::WatchedAliveAtDeath().clear();
    records.push_back(fixture.root->GetRecord());

    Project::Dispose(project);
    // The fixture outlives the project here, so its pointer is cleared before its own cleanup
    // runs.
    fixture.project = nullptr;
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_TRUE(records[i]->IsDisposed()) << "object " << i;
    }
    EXPECT_EQ(ProbeItem::WatchedAliveAtDeath(), std::vector<bool>{true});
    // The scene nodes went with their items.
    EXPECT_EQ(context.getObjectCount(), engineObjects);
}

TEST(ProjectTest, ReplacingTheProjectClearsTheLivenessRegistry) {
    ReferenceRegistry& registry = ReferenceRegistry::Instance();
    Project* first = ReplaceCurrentProject();
    auto* layer = Project::CreateItem<Layer>(first, "old");
    EXPECT_TRUE(registry.Contains(layer));

    Project* second = ReplaceCurrentProject();
    EXPECT_EQ(DocumentContext::Instance().GetCurrentProject(), second);
    EXPECT_EQ(second->GetId(), 0);
    EXPECT_EQ(second->GetRecord(), registry.PageBegin(0));
    // The old layer is gone by now; its pointer serves only as an address to look up.
    EXPECT_FALSE(registry.Contains(layer));
    // The one record left is the new project's own, so the registry was emptied before that
    // project registered itself.
    EXPECT_EQ(registry.Count(), 1u);
    Project::Dispose(second);
}

TEST(ProjectTest, LocaleConfigStartsWithKoreanPrimary) {
    const LocaleConfig defaults;
    // Index 1 is the primary locale and also the only flag set among the ten.
    EXPECT_EQ(defaults.primary, 1);
    EXPECT_EQ(defaults.flags, (std::array<std::int32_t, 10>{0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Project().locale, defaults);
    EXPECT_EQ(&LocaleConfig::Current(), &LocaleConfig::Current());
}

} // namespace
