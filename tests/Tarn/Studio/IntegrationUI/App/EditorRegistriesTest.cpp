// The window registry and the kind-name table of the editor.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/ItemKindNames.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/ItemKindRegistry.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/LayerTypeRegistry.h"
#include "Tarn/Studio/IntegrationUI/App/WindowRegistry.h"

using namespace Tarn::Studio::IntegrationUI;

namespace {

/// The process-wide kind tables (names and icons of items, assets and layers) as a test found
/// them, put back when the test ends; the test starts from empty tables and registers what it
/// reads. Kinds another test registered (the AR expansion's, for one) would otherwise be there
/// already, and the kinds this test registers would stay for the tests after it.
class KindTablesKeeper {
public:
    KindTablesKeeper() {
        for (ItemKindNames::Map* table : {&ItemKindNames::Instance(), &ItemKindRegistry::Instance(),
                                          &LayerTypeRegistry::Instance(), &AssetTypeNames(),
                                          &AssetTypeRegistry(), &LayerTypeNames()}) {
            mSaved.emplace_back(table, *table);
            table->clear();
        }
    }
    ~KindTablesKeeper() {
        for (auto& [table, saved] : mSaved) *table = std::move(saved);
    }
    KindTablesKeeper(const KindTablesKeeper&) = delete;
    KindTablesKeeper& operator=(const KindTablesKeeper&) = delete;

private:
    std::vector<std::pair<ItemKindNames::Map*, ItemKindNames::Map>> mSaved;
};

TEST(WindowRegistry, KeepsRegistrationOrderAndSharesTheIdOfEqualNames) {
    WindowRegistry& registry = WindowRegistry::Instance();
    auto* screen = reinterpret_cast<Tarn::UI::ScreenUI*>(0x1000);
    registry.SetScreen(screen);
    const size_t before = registry.size();
    int calls = 0;
    auto first = registry.Register([&](Tarn::UI::ScreenUI*, void*) { ++calls; },
                                   "History###history", [] {}, {});
    auto second = registry.Register({}, "History###history", {}, {});
    auto third = registry.Register({}, "Layers###layers", {}, {});
    registry.SetScreen(nullptr);

    ASSERT_EQ(registry.size(), before + 3);
    std::vector<WindowRecord*> order(registry.begin(), registry.end());
    EXPECT_EQ((std::vector<WindowRecord*>(order.end() - 3, order.end())),
              (std::vector<WindowRecord*>{*first, *second, *third}));
    EXPECT_NE(*first, *second);
    EXPECT_EQ((*first)->id, (*second)->id); // ImGui draws them as one window
    EXPECT_NE((*first)->id, (*third)->id);
    EXPECT_NE((*first)->id, 0u);
    EXPECT_EQ((*first)->screen, screen);
    EXPECT_EQ((*first)->userData, nullptr);
    EXPECT_TRUE((*first)->secondText.empty());
    EXPECT_TRUE(static_cast<bool>((*first)->first));
    EXPECT_FALSE(static_cast<bool>((*first)->second));
    EXPECT_EQ((*first)->table.index, -1);

    (*first)->draw(nullptr, nullptr);
    EXPECT_EQ(calls, 1);

    // A new draw callback replaces the old one, leaves the argument empty and takes user data.
    int data = 7;
    int seen = 0;
    WindowRecord::DrawCallback replacement = [&](Tarn::UI::ScreenUI*, void* user) {
        seen = *static_cast<int*>(user);
    };
    (*first)->setDrawCallback(std::move(replacement), &data);
    EXPECT_FALSE(static_cast<bool>(replacement));
    (*first)->draw((*first)->screen, (*first)->userData);
    EXPECT_EQ(seen, 7);
    EXPECT_EQ(calls, 1);
}

TEST(ItemKindNames, AnswersRegisteredKindsOnly) {
    KindTablesKeeper keeper;
    ItemKindNames::RegisterBuiltIn();
    EXPECT_EQ(ItemKindNames::Find(999), nullptr);
    EXPECT_EQ(ItemKindNames::Find(100), nullptr);
    ItemKindNames::RegisterAR();
    const std::pair<int, std::string> expected[] = {
            {0, "Stage"},   {1, "Layer"},   {5, "Geometry"}, {6, "POI"},        {7, "GraphNode"},
            {100, "Video"}, {101, "Audio"}, {102, "Course"}, {103, "InfoPanel"}};
    for (const auto& [kind, name] : expected) {
        ASSERT_NE(ItemKindNames::Find(kind), nullptr) << kind;
        EXPECT_EQ(ItemKindNames::Find(kind), name);
    }
    EXPECT_LE(ItemKindNames::Instance().max_load_factor(), 0.5f);
}

TEST(KindDisplayNames, AssetAndLayerKindsReadTheirFirstRegisteredName) {
    KindTablesKeeper keeper;
    RegisterAssetTypes();
    RegisterLayerTypes();
    EXPECT_STREQ(KindName(AssetTypeNames(), 0), "Unknown");
    EXPECT_STREQ(KindName(AssetTypeNames(), 4), "Point Cloud");
    EXPECT_STREQ(KindName(AssetTypeNames(), 10), "Height Field");
    EXPECT_STREQ(KindName(LayerTypeNames(), 0), "General");
    EXPECT_STREQ(KindName(LayerTypeNames(), 7), "Labeling");
    // Unregistered kinds read as empty text, and the tables do not share kinds.
    EXPECT_STREQ(KindName(LayerTypeNames(), 8), "");
    EXPECT_STREQ(KindName(AssetTypeNames(), 11), "");
    EXPECT_STREQ(KindName(LayerTypeNames(), 100), "");
    RegisterARLayerTypes();
    EXPECT_STREQ(KindName(LayerTypeNames(), 100), "Tour");

    // The first name registered for a kind stays, even when registration runs again.
    EXPECT_FALSE(InsertKindName(LayerTypeNames(), 3, "Polygon"));
    RegisterLayerTypes();
    EXPECT_STREQ(KindName(LayerTypeNames(), 3), "Shape");
    EXPECT_TRUE(InsertKindName(LayerTypeNames(), 8, "Custom"));
    EXPECT_STREQ(KindName(LayerTypeNames(), 8), "Custom");
    LayerTypeNames().erase(8);
}

TEST(KindDisplayRegistries, IconsFollowTheirKindsAndTheFirstRegistrationStays) {
    KindTablesKeeper keeper;
    RegisterAssetTypes();
    RegisterItemKinds();
    RegisterLayerTypes();
    struct Case {
        const ItemKindNames::Map& names;
        const ItemKindNames::Map& icons;
        int kind;
        const char* name;
        const char* icon; // UTF-8 of the glyph
    };
    const Case cases[] = {
            {AssetTypeNames(), AssetTypeRegistry(), 3, "Model", Tarn::kIconModel},
            {AssetTypeNames(), AssetTypeRegistry(), 10, "Height Field", Tarn::kIconHeightField},
            {ItemKindNames::Instance(), ItemKindRegistry::Instance(), 0, "Stage", Tarn::kIconStage},
            {ItemKindNames::Instance(), ItemKindRegistry::Instance(), 13, "Invalid",
             Tarn::kIconInvalid},
            {LayerTypeNames(), LayerTypeRegistry::Instance(), 5, "Route", Tarn::kIconRoute},
            {LayerTypeNames(), LayerTypeRegistry::Instance(), 1, "Object", Tarn::kIconModel},
            // Unregistered kinds read as empty text in both tables.
            {ItemKindNames::Instance(), ItemKindRegistry::Instance(), 99, "", ""},
            {AssetTypeNames(), AssetTypeRegistry(), -1, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(KindName(c.names, c.kind), c.name) << c.kind;
        EXPECT_STREQ(KindName(c.icons, c.kind), c.icon) << c.kind;
    }
    // Built-in rows only below 100, where the AR expansion's kinds start.
    auto builtIn = [](const ItemKindNames::Map& map) {
        return std::count_if(map.begin(), map.end(),
                             [](const auto& row) { return row.first < 100; });
    };
    EXPECT_EQ(builtIn(ItemKindNames::Instance()), 14);
    EXPECT_EQ(builtIn(ItemKindRegistry::Instance()), 14);
    EXPECT_EQ(builtIn(LayerTypeRegistry::Instance()), 8);

    // A second registration of an AR kind with another name keeps the first name and icon.
    ItemKindNames::RegisterAR();
    InsertKindName(ItemKindNames::Instance(), 100, "Movie");
    ItemKindNames::RegisterAR();
    EXPECT_STREQ(KindName(ItemKindNames::Instance(), 100), "Video");
    EXPECT_STREQ(ItemKindRegistry::Icon(100), Tarn::kIconVideo);
    EXPECT_EQ(ItemKindNames::Instance().size(), 18u);
    RegisterARLayerTypes();
    EXPECT_EQ(LayerTypeRegistry::Instance().size(), 9u);
    EXPECT_STREQ(LayerTypeRegistry::Icon(100), Tarn::kIconTour);
    // Built-in rows registered again do not replace a name a test or expansion entered first.
    ItemKindNames::Instance().erase(0);
    InsertKindName(ItemKindNames::Instance(), 0, "Floor");
    RegisterItemKinds();
    EXPECT_STREQ(KindName(ItemKindNames::Instance(), 0), "Floor");
    ItemKindNames::Instance().erase(0);
    RegisterItemKinds();
}

} // namespace
