#pragma once

#include <string>
#include <utility>

#include "Studio/IntegrationUI/Document/DocumentTestSupport.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphEdgeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"

namespace Tarn::Studio::IntegrationUI::Testing {

/**
 * A structural dump of the whole document, one line per object, walked from the root group:
 * kind, id, the container and the position in its list, hidden bit and state word, change flags
 * (when asked), the scene node's parent, placement, plan shape vertices, segments and links,
 * graph edge sets, joints and ends, linked geometries, the link table and the asset list.
 * Unordered sets are written sorted, so two equal documents give equal dumps.
 */
std::string DumpDocument(Project& project, bool withChangeFlags);

/// Clears the change flags (`pending`) of every object of the project.
void ClearChangeFlags(Project& project);

/**
 * The project of the command tests:
 *
 *   root: stage S1, group GA { stage S2 }, group GB { }
 *   S1: layer L1 { model M1, model M2, geometry G1, POI P1 (on G1), node N1 (on G1), node N2,
 *                  edge E1 N1->N2 }
 *       layer L2 { model M3, node N3, edge E2 N2->N3, geometry G2 }
 *   S2: layer L3 { model M4 }
 *
 * N1 and N2 are joined (weights 2 and 3). G1 and G2 are closed squares. Two assets A1, A2.
 */
struct CommandFixture : ProjectFixture {
    CommandFixture();

    Layer* AddLayer(Stage* target, const std::string& name);
    Stage* AddStage(StageGroup* group, const std::string& name);
    StageGroup* AddGroup(StageGroup* group, const std::string& name);
    template <class T> T* AddTo(Layer* target, const std::string& name) {
        T* item = Project::CreateItem<T>(project, name);
        item->SetParent(target);
        target->items.push_back(item);
        if (item->node() != nullptr) item->node()->setParent(target->node());
        return item;
    }
    GeometryItem* AddSquare(Layer* target, const std::string& name, double x, double z);
    GraphEdgeItem* AddEdge(Layer* target, const std::string& name, GraphNodeItem* from,
                           GraphNodeItem* to);

    Stage* s1 = nullptr;
    Stage* s2 = nullptr;
    StageGroup* ga = nullptr;
    StageGroup* gb = nullptr;
    Layer* l1 = nullptr;
    Layer* l2 = nullptr;
    Layer* l3 = nullptr;
    ModelItem* m1 = nullptr;
    ModelItem* m2 = nullptr;
    ModelItem* m3 = nullptr;
    ModelItem* m4 = nullptr;
    GeometryItem* g1 = nullptr;
    GeometryItem* g2 = nullptr;
    POIItem* p1 = nullptr;
    GraphNodeItem* n1 = nullptr;
    GraphNodeItem* n2 = nullptr;
    GraphNodeItem* n3 = nullptr;
    GraphEdgeItem* e1 = nullptr;
    GraphEdgeItem* e2 = nullptr;
    Asset* a1 = nullptr;
    Asset* a2 = nullptr;
};

/// The main command manager.
inline CommandManager& Manager() { return CommandManager::Get(); }

/// Queues a command on the main manager for the next flush, and flushes.
template <class T, class... Args> T* RunCommand(Args&&... args) {
    T* command = CommandManager::Get().Push<T>(CommandAction::Redo, std::forward<Args>(args)...);
    CommandManager::Get().Flush();
    return command;
}
/// One undo step (and one redo step) through the main manager's requests, flushed.
void Undo();
void Redo();

} // namespace Tarn::Studio::IntegrationUI::Testing
