/*
 * Checks the type registry, the type bits behind its masks, the expansion registry and the
 * creation of objects by type. The registries are reached through Instance(), and the tests undo
 * none of their registrations, so later tests in the same process see them. For that reason the
 * extra types, names and factory numbers used here must not clash with the built-in ones or with
 * each other. The last test also depends on shared state: it needs to start without a current
 * project and leaves none behind.
 */
#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"

#include "DocumentTestSupport.h"

#include "Tarn/Studio/IntegrationUI/Document/AnnotationItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/BuiltInKinds.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionBase.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphEdgeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ImageItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>

using namespace Tarn::Studio::IntegrationUI;

namespace {

// A factory class of the tests per N: each takes a bit of its own on its first call.
template <int N> class CountingFactory final : public TypeFactoryBase {
public:
    std::uint32_t typeBit() const override {
        // The static exists once per N, so two objects of CountingFactory<5> share a bit. A test
        // that needs a kind which has not drawn yet must use a number no other test uses.
        static const std::uint32_t bit = NextTypeBit();
        return bit;
    }
};

template <int... N> std::vector<std::uint32_t> BitsOf(std::integer_sequence<int, N...>) {
    // A braced list is evaluated from left to right, so the factories draw in index order and
    // element i is the bit of CountingFactory<i>. Arguments of an ordinary function call would not
    // guarantee that order.
    return {CountingFactory<N>().typeBit()...};
}

struct BuiltInKind {
    const char* name;
    std::type_index type;
    std::uint32_t bit;
    std::int32_t itemType; // -1: not an item
};

// The bits double from row to row, which pins the order in which the built-in kinds draw them.
// Moving a kind changes its bit and the mask values expected further down.
const BuiltInKind kBuiltInKinds[] = {
        {"Project", typeid(Project), 0x1, -1},
        {"Asset", typeid(Asset), 0x2, -1},
        {"Stage", typeid(Stage), 0x4, kItemTypeStage},
        {"StageGroup", typeid(StageGroup), 0x8, kItemTypeStageGroup},
        {"Layer", typeid(Layer), 0x10, kItemTypeLayer},
        {"ModelItem", typeid(ModelItem), 0x20, kItemTypeModel},
        {"ImageItem", typeid(ImageItem), 0x40, kItemTypeImage},
        {"GeometryItem", typeid(GeometryItem), 0x80, kItemTypeGeometry},
        {"POIItem", typeid(POIItem), 0x100, kItemTypePOI},
        {"GraphNodeItem", typeid(GraphNodeItem), 0x200, kItemTypeGraphNode},
        {"GraphEdgeItem", typeid(GraphEdgeItem), 0x400, kItemTypeGraphEdge},
        {"AnnotationItem", typeid(AnnotationItem), 0x800, kItemTypeAnnotation},
};

TEST(TypeRegistryTest, BuiltInKindsHaveTheirNamesBitsAndDefaults) {
    const TypeRegistry& registry = TypeRegistry::Instance();
    for (const BuiltInKind& kind : kBuiltInKinds) {
        SCOPED_TRACE(kind.name);
        TypeFactoryBase* factory = registry.FindFactory(kind.type);
        ASSERT_NE(factory, nullptr);
        EXPECT_EQ(registry.FindByName(kind.name), kind.type);
        EXPECT_EQ(registry.GetName(kind.type), kind.name);
        EXPECT_EQ(registry.TypeBitOf(kind.name), kind.bit);
        EXPECT_STREQ(factory->name(), kind.name);

        // A bare object: class defaults only, the kind's factory, nothing copyable.
        std::unique_ptr<TypeBase> object(factory->create());
        // Both null checks are ASSERTs because the lines after them dereference the pointer.
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->typeInfo(), kind.type);
        EXPECT_STREQ(object->typeName(), kind.name);
        EXPECT_EQ(object->typeFactory(), factory);
        auto* identifiable = static_cast<Identifiable*>(object.get());
        EXPECT_EQ(identifiable->GetId(), -1);
        EXPECT_TRUE(identifiable->GetUUID().isNil());
        // A bare project is its own owner, while every other kind starts without one.
        EXPECT_EQ(identifiable->GetOwner(), kind.type == typeid(Project) ? identifiable : nullptr);
        if (kind.itemType >= 0) {
            EXPECT_EQ(identifiable->asItem()->itemType, kind.itemType);
        }
        if (kind.type != typeid(GeometryItem) && kind.type != typeid(POIItem) &&
            kind.type != typeid(ModelItem)) {
            // The three kinds excluded by the condition are simply not checked here; for the rest,
            // a null result is how cloneItem says that the kind cannot be copied.
            EXPECT_EQ(factory->cloneItem(*identifiable, nullptr, "copy"), nullptr);
        }
    }
    Layer layer;
    EXPECT_EQ(layer.layerType, kLayerGeneral);
}

TEST(TypeRegistryTest, LookupsFailQuietly) {
    const TypeRegistry& registry = TypeRegistry::Instance();
    // FindByName answers typeid(void) for an unknown name, so this value plays the part of "not
    // found".
    const std::type_index voidType = typeid(void);
    struct Case {
        const char* name;
        bool found;
    };
    for (const Case& c :
         {Case{"Layer", true}, Case{"layer", false}, Case{"", false}, Case{"NoSuchKind", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(registry.FindByName(c.name) != voidType, c.found);
        // The result of a failed name lookup can go straight into FindFactory, which answers null
        // for it. Names are case-sensitive: "layer" does not find Layer.
        EXPECT_EQ(registry.FindFactory(registry.FindByName(c.name)) != nullptr, c.found);
    }
    EXPECT_EQ(registry.TypeBitOf("NoSuchKind"), 0u);
    EXPECT_EQ(registry.GetName(typeid(Statable)), "");
    EXPECT_EQ(registry.FindFactory(typeid(Statable)), nullptr);
}

TEST(TypeRegistryTest, KindMasksAreBuiltFromTheRegisteredBits) {
    // 0x80 + 0x100 + 0x200 + 0x400: geometry, POI, graph node and graph edge.
    EXPECT_EQ(PlanItemTypeMask(), 0x780u);
    // 0x4 plus every bit from 0x10 to 0x800: Stage and all kinds from Layer to AnnotationItem.
    // Project (0x1), Asset (0x2) and StageGroup (0x8) stay out.
    EXPECT_EQ(SceneItemTypeMask(), 0xFF4u);
}

TEST(TypeRegistryTest, BitsComeFromOneSharedCounterAndWrapAfterThirtyTwo) {
    const std::uint32_t first = CountingFactory<100>().typeBit();
    EXPECT_EQ(CountingFactory<100>().typeBit(), first); // the counter moved once
    // The expectations are relative to first, because the bits drawn earlier depend on which tests
    // ran before. With first = 0x1000, bits[0] is 0x2000, bits[18] is 0x80000000, bits[19] wraps
    // to 0x1 and bits[31] is 0x1000 again.
    const std::vector<std::uint32_t> bits = BitsOf(std::make_integer_sequence<int, 32>());
    // The next kind takes the next bit; the 33rd kind after `first` takes `first` again.
    EXPECT_EQ(bits[0], first == 0x80000000u ? 1u : first << 1);
    EXPECT_EQ(bits[31], first);
    EXPECT_EQ(std::set<std::uint32_t>(bits.begin(), bits.end()).size(), 32u);
}

TEST(TypeRegistryTest, FirstRegistrationOfATypeOrANameWins) {
    class Extra : public Identifiable {};
    TypeRegistry& registry = TypeRegistry::Instance();
    CountingFactory<200> first;
    CountingFactory<201> second;
    registry.Register(typeid(Extra), &first, "ExtraFirst");
    registry.Register(typeid(Extra), &second, "ExtraSecond");

    EXPECT_EQ(registry.FindFactory(typeid(Extra)), &first);
    EXPECT_EQ(registry.GetName(typeid(Extra)), "ExtraFirst");
    // Only the factory and the type's own name are refused the second time. The new name was still
    // free, so it is recorded as a further way to find the same type.
    EXPECT_EQ(registry.FindByName("ExtraSecond"), typeid(Extra));
    // The refused factory still took a bit of its own.
    EXPECT_NE(second.typeBit(), first.typeBit());
    // A built-in name keeps its type.
    registry.Register(typeid(Extra), nullptr, "Layer");
    EXPECT_EQ(registry.FindByName("Layer"), typeid(Layer));
}

// Notes each object announced to it. The pointers are kept for comparing addresses only and do not
// own the objects.
class RecordingExpansion : public ExpansionBase {
public:
    void attachAppendices(Project* project, Identifiable* object) override {
        created.push_back(object);
    }
    std::vector<Identifiable*> created;
};
class OtherExpansion : public ExpansionBase {};

TEST(ExpansionRegistryTest, SecondRegistrationOfANameOrClassIsRefused) {
    ExpansionRegistry& registry = ExpansionRegistry::Instance();
    auto* expansion = registry.Register<RecordingExpansion>("Recording");
    ASSERT_NE(expansion, nullptr);
    EXPECT_EQ(registry.Register<RecordingExpansion>("Recording2"), nullptr);
    EXPECT_EQ(registry.Register<OtherExpansion>("Recording"), nullptr);
    EXPECT_EQ(registry.FindByName("Recording"), expansion);
    // A refused expansion leaves nothing behind, neither its name nor its class. This differs from
    // the type registry above, where a second name for a known type is kept.
    EXPECT_EQ(registry.FindByName("Recording2"), nullptr);
    EXPECT_EQ(registry.Find(typeid(OtherExpansion)), nullptr);

    // Only an enabled expansion hears of new objects.
    Testing::ProjectFixture fixture;
    Identifiable* seen = fixture.AddItem<ModelItem>();
    expansion->setEnabled(false);
    Identifiable* unseen = fixture.AddItem<ModelItem>();
    expansion->setEnabled(true);
    // Searching for the two items, instead of comparing the whole list, keeps the test independent
    // of other objects that are announced.
    EXPECT_NE(std::find(expansion->created.begin(), expansion->created.end(), seen),
              expansion->created.end());
    EXPECT_EQ(std::find(expansion->created.begin(), expansion->created.end(), unseen),
              expansion->created.end());
}

TEST(CreateItemOfTypeTest, CreatesNamedObjectsInTheCurrentProject) {
    EXPECT_EQ(CreateItemOfType(typeid(Layer)), nullptr); // no current project yet

    Project* project = ReplaceCurrentProject();
    Identifiable* layer = CreateItemOfType(typeid(Layer));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetOwner(), project);
    EXPECT_EQ(layer->GetName(), "Layer");
    // Ids are given out when an object joins a project: this first one gets 1, whereas a bare
    // object has -1.
    EXPECT_EQ(layer->GetId(), 1);
    EXPECT_EQ(CreateItemOfType(typeid(Statable)), nullptr);
    // Disposing of the project also clears it as the current one, which restores the state that
    // the first check of this test relies on.
    Project::Dispose(project);
    EXPECT_EQ(DocumentContext::Instance().GetCurrentProject(), nullptr);
}

} // namespace
