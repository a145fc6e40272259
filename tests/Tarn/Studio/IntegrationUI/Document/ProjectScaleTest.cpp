/*
 * Builds one project of 100,000 items that point at each other, checks the counters that should
 * have grown with them, then destroys the fixture and checks that everything went with it.
 * Disposal is read from the reference records gathered during the build, because the items
 * themselves must not be touched once the project is gone. The engine's object count serves as a
 * second check.
 */
#include "Tarn/Studio/IntegrationUI/Document/Project.h"

#include "DocumentTestSupport.h"

#include "Tarn/Plan/GraphEdge.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphEdgeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;

namespace {

// Run under the address sanitizer, this also proves that disposing leaks nothing.
TEST(ProjectScaleTest, AHundredThousandLinkedItemsAreAllFreed) {
    constexpr int kItems = 100000;
    Tarn::Context& context = EngineContext();
    // Taken before the fixture exists, so the final comparison also covers the engine objects that
    // the fixture's own setup adds.
    const std::size_t engineObjects = context.getObjectCount();
    auto fixture = std::make_unique<ProjectFixture>();
    Project* project = fixture->project;

    std::vector<ReferenceInfo*> records;
    records.reserve(kItems);
    GeometryItem* geometry = nullptr;
    GraphNodeItem* previousNode = nullptr;
    for (int i = 0; i < kItems; ++i) {
        Item* item = nullptr;
        // The case order matters: each round of five makes its geometry at remainder 1 before the
        // POI and the node use it, and its node at 3 before the edge does, so neither pointer is
        // null when read.
        switch (i % 5) {
        case 0: item = fixture->AddItem<ModelItem>(); break;
        case 1: item = geometry = fixture->AddItem<GeometryItem>(); break;
        case 2: {
            auto* poi = fixture->AddItem<POIItem>();
            poi->SetGeometry(geometry);
            item = poi;
            break;
        }
        case 3: {
            auto* node = fixture->AddItem<GraphNodeItem>();
            node->SetGeometry(geometry);
            previousNode = node;
            item = node;
            break;
        }
        default: {
            auto* edge = fixture->AddItem<GraphEdgeItem>();
            edge->from = previousNode;
            edge->to = previousNode;
            edge->planObject()->asGraphEdge()->from = previousNode->planObject()->asGraphNode();
            previousNode->edges.insert(edge);
            item = edge;
            break;
        }
        }
        records.push_back(item->GetRecord());
    }
    EXPECT_EQ(project->idCounter.load(), kItems + 3); // root, stage and layer first
    // Each round calls SetGeometry twice on the same geometry, yet one entry per round is
    // expected: 100,000 / 5 = 20,000.
    EXPECT_EQ(project->links.EntryCount(), static_cast<std::size_t>(kItems / 5));
    EXPECT_EQ(context.getObjectCount(), engineObjects + 3 + kItems / 5);

    fixture.reset();
    std::size_t alive = 0;
    for (const ReferenceInfo* record : records) {
        alive += record->IsDisposed() ? 0 : 1;
    }
    EXPECT_EQ(alive, 0u);
    EXPECT_EQ(context.getObjectCount(), engineObjects);
}

} // namespace
