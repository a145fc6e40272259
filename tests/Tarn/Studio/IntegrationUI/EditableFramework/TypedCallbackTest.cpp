// The object-list operations that a view-type editor binds for one document type.

#include <gtest/gtest.h>

#include "Studio/IntegrationUI/Document/DocumentTestSupport.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/TypedCallback.h"

#include <algorithm>

namespace Tarn::Studio::IntegrationUI {
namespace {

struct TypedCallbackTest : ::testing::Test {
    TypedCallbackTest() { DocumentContext::Instance().SetCurrentProject(fixture.project); }
    ~TypedCallbackTest() override { DocumentContext::Instance().SetCurrentProject(nullptr); }
    Testing::ProjectFixture fixture;
};

TEST_F(TypedCallbackTest, BindsCreationOrderAndHidingForTheType) {
    TypedCallback callback;
    EXPECT_EQ(TypedCallback::CreateObject(&callback), nullptr) << "nothing bound yet";
    callback.bind(typeid(Layer));
    EXPECT_EQ(callback.type, std::type_index(typeid(Layer)));
    ASSERT_NE(callback.order, nullptr);
    ASSERT_NE(callback.create, nullptr);
    ASSERT_NE(callback.remove, nullptr);

    // Creation: a new object of the bound type in the current project, with the type's name.
    const std::int32_t lastId = fixture.layer->GetId();
    Identifiable* created = callback.create(&callback);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->typeInfo(), std::type_index(typeid(Layer)));
    EXPECT_EQ(created->GetOwner(), fixture.project);
    EXPECT_EQ(created->GetName(), TypeRegistry::Instance().GetName(typeid(Layer)));
    EXPECT_GT(created->GetId(), lastId);
    EXPECT_FALSE(created->GetUUID().isNil());
    EXPECT_FALSE(created->GetUUID() == fixture.layer->GetUUID());
    const auto* layers = fixture.project->changes.Objects(typeid(Layer));
    ASSERT_NE(layers, nullptr);
    EXPECT_NE(std::find(layers->begin(), layers->end(), created), layers->end());

    // Order: immutable objects first, then ascending ids within each group.
    Identifiable* third = callback.create(&callback);
    ASSERT_NE(third, nullptr);
    third->state |= Statable::kImmutable;
    std::vector<Identifiable*> listed = {created, fixture.layer, third};
    std::sort(listed.begin(), listed.end(), callback.order);
    EXPECT_EQ(listed, (std::vector<Identifiable*>{third, fixture.layer, created}));

    // Hiding: the hidden bit, recorded once in the change table.
    const std::uint32_t before = fixture.project->changes.StructureStamp(typeid(Layer));
    callback.remove(created, &callback);
    EXPECT_TRUE(created->isHidden());
    const std::uint32_t hidden = fixture.project->changes.StructureStamp(typeid(Layer));
    EXPECT_NE(hidden, before);
    callback.remove(created, &callback);
    EXPECT_EQ(fixture.project->changes.StructureStamp(typeid(Layer)), hidden)
            << "an object already hidden is left alone";

    // Without a current project nothing is created.
    DocumentContext::Instance().SetCurrentProject(nullptr);
    EXPECT_EQ(callback.create(&callback), nullptr);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
