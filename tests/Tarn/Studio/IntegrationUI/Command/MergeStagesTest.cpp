// Merging one stage into another as one history entry.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandTestSupport.h"
#include "Tarn/Studio/IntegrationUI/Command/MergeStages.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"

using namespace Tarn::Studio;
using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;

namespace {

struct MergeFixture : CommandFixture {
    // Target S1 gets [Walls (Shape), Symbol A, Symbol B, Route]; source S2 (in GA) gets
    // [Doors (Shape), Walls (Shape), Route 1, Route 2, Symbol, General, Object, expansion], each
    // source layer with one model item named after it.
    MergeFixture() {
        s1->layers.clear();
        target = {Typed(s1, "Walls", kLayerShape), Typed(s1, "Symbol A", kLayerSymbol),
                  Typed(s1, "Symbol B", kLayerSymbol), Typed(s1, "Route", kLayerRoute)};
        target.front()->items = {m1}; // M1 stays the target Walls' own item
        m1->SetParent(target.front());
        m1->node()->setParent(target.front()->node());
        s2->layers.clear();
        const std::pair<const char*, std::int32_t> layers[] = {
                {"Doors", kLayerShape},   {"Walls", kLayerShape},   {"Route 1", kLayerRoute},
                {"Route 2", kLayerRoute}, {"Symbol", kLayerSymbol}, {"General", kLayerGeneral},
                {"Object", kLayerObject}, {"Expansion", 12}};
        for (const auto& [name, type] : layers) {
            Layer* layer = Typed(s2, name, type);
            layer->color = {0.25f, 0.5f, 0.75f};
            AddTo<ModelItem>(layer, std::string("item of ") + name);
            source.push_back(layer);
        }
        source[5]->state |= Statable::kImmutable;
        ClearChangeFlags(*project);
    }

    Layer* Typed(Stage* stage, const char* name, std::int32_t type) {
        Layer* layer = AddLayer(stage, name);
        layer->layerType = type;
        return layer;
    }

    static std::vector<std::string> Names(const std::vector<Item*>& items) {
        std::vector<std::string> names;
        for (Item* item : items) names.push_back(item->GetName());
        return names;
    }

    std::vector<Layer*> target;
    std::vector<Layer*> source;
};

} // namespace

TEST(MergeStages, MatchesLayersRecreatesTheRestAndUndoesInOneStep) {
    MergeFixture f;
    const std::string dump = DumpDocument(*f.project, false);
    MergeStages(f.s1, f.s2);
    Manager().Flush();
    ASSERT_EQ(Manager().History().Size(), 1);
    EXPECT_STREQ(Manager().History().Current()->command->name(), "Stage -> Merge");

    // Shape layers by name, the others by type, first come first served.
    EXPECT_EQ(MergeFixture::Names(f.target[0]->items),
              (std::vector<std::string>{"item of Walls", "M1"}));
    EXPECT_EQ(MergeFixture::Names(f.target[1]->items),
              (std::vector<std::string>{"item of Symbol"}));
    EXPECT_TRUE(f.target[2]->items.empty());
    EXPECT_EQ(MergeFixture::Names(f.target[3]->items),
              (std::vector<std::string>{"item of Route 1"}));

    // Unmatched layers are recreated at their source positions (appended past the end), with
    // name, colour, type and immutable bit, and take their items.
    std::vector<std::string> names;
    for (Layer* layer : f.s1->layers) names.push_back(layer->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"Doors", "Walls", "Symbol A", "Route 2", "Symbol B",
                                               "General", "Object", "Expansion", "Route"}));
    Layer* general = f.s1->layers[5];
    EXPECT_EQ(general->layerType, kLayerGeneral);
    EXPECT_EQ(general->color, f.source[5]->color);
    EXPECT_NE(general->state & Statable::kImmutable, 0u);
    EXPECT_EQ(f.s1->layers[7]->layerType, 12);
    EXPECT_EQ(f.s1->layers[0]->state & Statable::kImmutable, 0u);
    EXPECT_EQ(MergeFixture::Names(general->items), (std::vector<std::string>{"item of General"}));
    for (Layer* layer : f.source) EXPECT_TRUE(layer->items.empty());

    // The source stage has left the tree.
    EXPECT_TRUE(f.ga->children.empty());
    EXPECT_TRUE(f.s2->isHidden());

    Undo();
    EXPECT_EQ(DumpDocument(*f.project, false), dump);
    Redo();
    EXPECT_EQ(f.s1->layers.size(), 9u);
}

TEST(MergeStages, SourceWithoutLayersIsStillRemovedInOneEntry) {
    CommandFixture f;
    f.s2->layers.clear();
    const std::string dump = DumpDocument(*f.project, false);
    MergeStages(f.s1, f.s2);
    Manager().Flush();
    EXPECT_EQ(Manager().History().Size(), 1);
    EXPECT_TRUE(f.ga->children.empty());
    Undo();
    EXPECT_EQ(DumpDocument(*f.project, false), dump);
}
