// The shortcut actions and the POI category choice.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CommandTestSupport.h"
#include "Tarn/Studio/IntegrationUI/Command/ApplyCategory.h"
#include "Tarn/Studio/IntegrationUI/Command/ShortcutActions.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"

using namespace Tarn::Studio;
using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;

namespace {

// Runs the first binding whose text matches exactly. An unknown shortcut fails the test without
// stopping it, so a missing binding cannot pass as a key that did nothing.
void Press(const char* shortcut) {
    for (const ShortcutAction& binding : EditorShortcutActions()) {
        if (std::strcmp(binding.shortcut, shortcut) == 0) {
            binding.action();
            return;
        }
    }
    ADD_FAILURE() << "no action for " << shortcut;
}

struct ActionFixture : CommandFixture {
    ActionFixture() {
        // Empties the queue first, so that leftover commands do not mix with those of the test.
        Manager().Flush();
        project->selection.currentStage = s1;
        DocumentContext::Instance().SetCurrentProject(project);
    }
    // Runs before the base fixture's destructor, so the context no longer points to the project
    // when the fixture is torn down.
    ~ActionFixture() { DocumentContext::Instance().SetCurrentProject(nullptr); }

    void Select(std::vector<Identifiable*> objects) {
        project->selection.AddMany(objects.data(), objects.size());
    }
};

// Each key gets a fresh fixture, so the second starts with an empty history and an intact layer.
TEST(EditorActions, DeleteAndBackspaceRemoveTheSelectionAsOneEntry) {
    for (const char* key : {"DELETE", "BACKSPACE"}) {
        SCOPED_TRACE(key);
        ActionFixture f;
        Press(key); // nothing selected: nothing recorded
        Manager().Flush();
        EXPECT_EQ(Manager().History().Size(), 0);

        const std::vector<Item*> before = f.l1->items;
        f.Select({f.m1, f.m2});
        Press(key);
        Manager().Flush();
        ASSERT_EQ(Manager().History().Size(), 1);
        // M1 and M2 stood ahead of G1. They leave the layer's list, and the undo must put them
        // back at their old places.
        EXPECT_EQ(f.l1->items.front(), f.g1);
        Undo();
        EXPECT_EQ(f.l1->items, before);
    }
}

TEST(EditorActions, CommaAndPeriodStepTheCurrentLayerAndClearTheSelection) {
    ActionFixture f;
    // Gives each layer its list position as index: L1 gets 0 and L2 gets 1.
    for (std::size_t i = 0; i < f.s1->layers.size(); ++i) {
        f.s1->layers[i]->SetIndex(static_cast<std::int32_t>(i));
    }
    f.project->selection.currentLayer = f.l2;
    f.Select({f.m1});
    Press(","); // L2 is the last layer: wraps to L1
    EXPECT_EQ(f.project->selection.currentLayer, f.l1);
    EXPECT_EQ(f.project->selection.Count(), 0u);
    // From L1 at index 0 the period steps on to L2 at index 1, without wrapping.
    Press(".");
    EXPECT_EQ(f.project->selection.currentLayer, f.l2);
}

TEST(EditorActions, CategoryGoesToThePOIsOnlyAndIsNotInTheHistory) {
    ActionFixture f;
    POIItem* second = f.AddTo<POIItem>(f.l1, "P2");
    f.p1->category = 5;
    // Cleared so that a change flag found on P1 at the end can only come from this test's own
    // calls.
    ClearChangeFlags(*f.project);
    std::vector<Identifiable*> objects{f.p1, f.g1, second};
    // Returns how many POIs were set: 2 of the 3 objects, as G1 is passed over.
    EXPECT_EQ(ApplyCategory(objects, 310200), 2u);
    Manager().Flush();
    EXPECT_EQ(f.p1->category, 310200);
    EXPECT_EQ(second->category, 310200);
    EXPECT_EQ(Manager().History().Size(), 0);
    EXPECT_EQ(std::uint32_t(f.p1->pending), 0u);
    // There is no entry to take back, so the category stays at 310200 and does not return to 5.
    Undo();
    EXPECT_EQ(f.p1->category, 310200);
}

} // namespace
