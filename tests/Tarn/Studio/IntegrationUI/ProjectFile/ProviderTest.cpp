// Reference resolution: identities, modes, kinds and attachment to parents.

#include "ProjectFileTestSupport.h"

#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Provider.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace Tarn::Studio::IntegrationUI {
namespace {

using nlohmann::json;
using Testing::ProjectFixture;

// Every test gets a fresh project and a fresh provider. The provider is bound to the project by
// Reset, which each test calls with the mode it studies before it resolves anything.
class ProviderTest : public ::testing::Test {
protected:
    // Serializers are registered first because Resolve makes objects of the registered kinds.
    // Taking the log lines empties the captured log, so that a later AnyLineContains sees lines of
    // this test and not of an earlier one.
    void SetUp() override {
        Testing::RegisterTestSerializers();
        Testing::TakeLogLines();
    }
    // Comparing this count before and after a call tells whether the call made an object, even
    // when it returned null.
    std::size_t Owned() const { return fixture.project->OwnedObjects().size(); }

    ProjectFixture fixture;
    Provider provider;
};

std::string TextOf(const UUID& uuid) { return EncodeBase64(uuid); }

TEST_F(ProviderTest, ReadsEveryReferenceForm) {
    const UUID u = UUIDGenerator::Instance().Generate();
    provider.Reset(fixture.project, ResolveMode::Load);
    // Asked for after Reset, since a Reset starts a new namespace for ids. The same id gives
    // another UUID in another namespace, so the order of these two lines matters.
    const UUID seven = UUIDGenerator::Instance().GenerateFromId(7);
    struct Case {
        json value;
        UUID uuid;
        std::int32_t id;
    };
    // The rules in the table: a UUID text of 24 characters may lack its two padding signs; a
    // fraction is cut, so 7.9 reads as id 7; a readable uuid wins over the id beside it, while an
    // unreadable one falls back to that id. Whatever names nothing gives the empty UUID with id
    // -1, among it 1e300, which no 32-bit id can hold.
    const Case cases[] = {
            {TextOf(u), u, -1},
            {TextOf(u).substr(0, 22), u, -1}, // without its padding
            {7, seven, 7},
            {7.9, seven, 7},
            {json{{"uuid", TextOf(u)}, {"id", 3}}, u, 3},
            {json{{"uuid", "not a uuid"}, {"id", 7}}, seven, 7},
            {json{{"id", 7}}, seven, 7},
            {json{{"uuid", 5}}, UUID{}, -1},
            {"", UUID{}, -1},
            {nullptr, UUID{}, -1},
            {true, UUID{}, -1},
            {json::array({TextOf(u)}), UUID{}, -1},
            {1e300, UUID{}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump());
        const ReferenceKey key = Provider::ReadReference(c.value);
        EXPECT_EQ(key.uuid, c.uuid);
        EXPECT_EQ(key.id, c.id);
    }
}

TEST_F(ProviderTest, LoadKeepsTheFileIdentities) {
    provider.Reset(fixture.project, ResolveMode::Load);
    const UUID u = UUIDGenerator::Instance().Generate();
    const json element = {{"uuid", TextOf(u)}, {"id", 40}};
    // The project holds no object with this UUID yet, so Resolve makes one and gives it the UUID
    // and id of the element. The later calls then find it by UUID, whether the reference is an
    // object or a bare text.
    Stage* first = provider.Resolve<Stage>(element);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetUUID(), u);
    EXPECT_EQ(first->GetId(), 40);
    EXPECT_EQ(provider.Resolve<Stage>(element), first); // the same element read twice
    EXPECT_EQ(provider.Resolve<Stage>(json(TextOf(u))), first);

    // Ids alone meet within one reset.
    Layer* byId = provider.Resolve<Layer>(json{{"id", 7}});
    ASSERT_NE(byId, nullptr);
    EXPECT_EQ(byId->GetId(), 7);
    // The bare number 7 and {"id": 7} lead to the same derived UUID, so both forms reach one
    // layer.
    EXPECT_EQ(provider.Resolve<Layer>(json(7)), byId);
    provider.Reset(fixture.project, ResolveMode::Load);
    EXPECT_NE(provider.Resolve<Layer>(json(7)), byId); // a new namespace
}

TEST_F(ProviderTest, AppendRemapsTheFileUUIDs) {
    provider.Reset(fixture.project, ResolveMode::Append);
    // A file UUID that the project already holds still gives a new object.
    const UUID u = fixture.stage->GetUUID();
    // In Append mode the file's UUID serves as a key to a remap table: the new object gets a UUID
    // and an id of its own, and later references with the file's UUID are led to it.
    Stage* appended = provider.Resolve<Stage>(json{{"uuid", TextOf(u)}, {"id", 1}});
    ASSERT_NE(appended, nullptr);
    EXPECT_NE(appended, fixture.stage);
    EXPECT_NE(appended->GetUUID(), u);
    EXPECT_NE(appended->GetId(), 1);
    EXPECT_EQ(provider.Find(json(TextOf(u))), appended);
    EXPECT_EQ(provider.Resolve<Stage>(json(TextOf(u))), appended);
    // The lookup goes from file UUID to object. The new UUID of the appended stage is not a key,
    // so it finds nothing although an object carries it.
    EXPECT_EQ(provider.Find(json(TextOf(appended->GetUUID()))), nullptr); // not a file UUID

    // An element without identity is a new object every time; after a rebinding nothing maps.
    Layer* anonymous = provider.Resolve<Layer>(json::object());
    ASSERT_NE(anonymous, nullptr);
    EXPECT_NE(provider.Resolve<Layer>(json::object()), anonymous);
    // Reset drops the remap table together with the old mode. The same text that gave a copy under
    // Append now leads to the stage that holds the UUID in the project.
    provider.Reset(fixture.project, ResolveMode::Upsert);
    EXPECT_EQ(provider.RemapSize(), 0u);
    Stage* upserted = provider.Resolve<Stage>(json(TextOf(u)));
    EXPECT_EQ(upserted, fixture.stage); // Upsert reads over the holder
}

TEST_F(ProviderTest, EmptyReferencesNameNothingInEveryMode) {
    for (ResolveMode mode : {ResolveMode::Load, ResolveMode::Append, ResolveMode::Upsert}) {
        SCOPED_TRACE(static_cast<int>(mode));
        provider.Reset(fixture.project, mode);
        // Taken again for each mode, so that an object made by mistake is charged to the mode
        // named in the trace.
        const std::size_t owned = Owned();
        for (const json& value :
             {json(""), json(nullptr), json(-1), json{{"uuid", ""}, {"id", -1}}}) {
            if (mode == ResolveMode::Append && value.is_object()) {
                continue; // an element without identity: a new object of an appended stage
            }
            EXPECT_EQ(provider.Resolve<GeometryItem>(value), nullptr);
            EXPECT_EQ(provider.ResolveAsset(value), nullptr);
        }
        EXPECT_EQ(Owned(), owned);
        // An empty reference is a legal way to say "none", so it must not count as a failed read.
        EXPECT_FALSE(provider.Failed());
    }
}

TEST_F(ProviderTest, AbstractKindsResolveOnlyToObjectsAlreadyRead) {
    provider.Reset(fixture.project, ResolveMode::Load);
    const UUID u = UUIDGenerator::Instance().Generate();
    const std::size_t owned = Owned();
    // Item cannot be made by itself, so an unknown UUID gives null and leaves the project as it
    // was. Once a concrete item with that UUID exists, the same call returns it as an Item.
    EXPECT_EQ(provider.Resolve<Item>(json(TextOf(u))), nullptr);
    EXPECT_EQ(Owned(), owned);
    GeometryItem* geometry = provider.ResolveGeometryItem(json{{"uuid", TextOf(u)}});
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(provider.Resolve<Item>(json(TextOf(u))), geometry);
}

TEST_F(ProviderTest, AReferenceToAnotherKindNamesNothingAndFailsTheRead) {
    provider.Reset(fixture.project, ResolveMode::Load);
    const json stageText = TextOf(fixture.stage->GetUUID());
    EXPECT_EQ(provider.Find(stageText), fixture.stage); // Find does not judge kinds
    EXPECT_EQ(provider.ResolveAsset(stageText), nullptr);
    EXPECT_TRUE(provider.Failed());
    EXPECT_NE(provider.Error().find("object of another kind"), std::string::npos);
    EXPECT_TRUE(Testing::AnyLineContains(Testing::TakeLogLines(),
                                         "Provider::Resolve() -> object of another kind"));
    // Reset also clears the failure of the previous read. StageGroupable is a base that Stage
    // satisfies, so asking for it is no mismatch and returns the same stage.
    provider.Reset(fixture.project, ResolveMode::Load);
    EXPECT_FALSE(provider.Failed());
    EXPECT_EQ(provider.Resolve<StageGroupable>(stageText), fixture.stage);
}

TEST_F(ProviderTest, ReferencesMustBeMetByADefinitionWhenLoading) {
    provider.Reset(fixture.project, ResolveMode::Load);
    const json reference = TextOf(UUIDGenerator::Instance().Generate());
    // A reference may come before its definition, so Resolve makes the object early and the
    // provider remembers that its definition is still due. CheckReferencesMet turns what is still
    // due at the end into a failure.
    StageGroup* early = provider.ResolveStageGroup(reference);
    ASSERT_NE(early, nullptr);
    provider.CheckReferencesMet();
    EXPECT_TRUE(provider.Failed());
    EXPECT_TRUE(Testing::AnyLineContains(Testing::TakeLogLines(), "reference to a missing object"));

    // This clears the failure and keeps the object, so the definition that follows resolves to the
    // same pointer. After Invalidate has marked it with kPendingAll, the check finds nothing due.
    provider.ClearFailure();
    EXPECT_EQ(provider.ResolveStageGroup(json{{"uuid", reference}}), early); // the definition
    provider.Invalidate(early, reference);
    EXPECT_EQ(static_cast<std::uint32_t>(early->pending), Statable::kPendingAll);
    provider.CheckReferencesMet();
    EXPECT_FALSE(provider.Failed());
}

TEST_F(ProviderTest, AttachesGroupsStagesAndLayersOnce) {
    provider.Reset(fixture.project, ResolveMode::Load);
    Stage* stage = provider.Resolve<Stage>(json{{"id", 50}});
    Layer* layer = provider.Resolve<Layer>(json{{"id", 51}});
    auto* item = provider.Resolve<Testing::MarkItem>(json{{"id", 52}});
    ASSERT_TRUE(stage && layer && item);
    // The lists are filled by hand and hold no back pointers yet. AttachToParent sets those: item
    // to layer, layer to stage, and the same links between their nodes.
    layer->items.push_back(item);
    stage->layers.push_back(layer);
    provider.AttachToParent(layer, json());
    // The null parent reference names no group, so the stage goes under the project's root.
    provider.AttachToParent(stage, json());
    provider.AttachToParent(stage, json()); // read again: still once in the list
    EXPECT_EQ(item->GetParent(), layer);
    EXPECT_EQ(item->node()->getParent(), layer->node());
    EXPECT_EQ(layer->stage, stage);
    EXPECT_EQ(layer->node()->getParent(), stage->node());
    EXPECT_EQ(stage->stageGroup, fixture.root);
    EXPECT_EQ(stage->node()->getParent(), fixture.root->node());
    EXPECT_EQ(std::count(fixture.root->children.begin(), fixture.root->children.end(), stage), 1);

    // Groups may not form a cycle.
    StageGroup* a = provider.ResolveStageGroup(json{{"id", 60}});
    StageGroup* b = provider.ResolveStageGroup(json{{"id", 61}});
    a->stageGroup = b;
    provider.AttachToParent(a, json());
    b->stageGroup = a;
    // a already hangs under b, so putting b under a would close the loop b, a, b. The second
    // attachment fails the read and clears b's group, without which any walk up the parents would
    // not end.
    provider.AttachToParent(b, json());
    EXPECT_TRUE(provider.Failed());
    EXPECT_EQ(b->stageGroup, nullptr);
    EXPECT_FALSE(b->isHidden()); // the walk up ends

    // Without a root a stage joins no list.
    fixture.project->root = nullptr;
    Stage* orphan = provider.Resolve<Stage>(json{{"id", 70}});
    provider.AttachToParent(orphan, json());
    EXPECT_EQ(orphan->stageGroup, nullptr);
    // Put back so that the fixture leaves the test with the root it started with.
    fixture.project->root = fixture.root;
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
