/*
 * Turns edits of the document, such as creating, removing, reordering, moving, hiding and
 * converting objects, into undoable commands. The functions check their arguments and work out
 * list positions first, then hand a command to QueueEdit or to the CommandManager. Where a
 * function takes executeNow, false leaves the command waiting for the next flush, so a new object
 * can exist before its container lists it. Compound edits put their commands between BeginBatch
 * and EndBatch. The state bits of an object, above all kRemovalQueued, keep a removal that is
 * still waiting from being recorded twice.
 */
#include "Tarn/Studio/IntegrationUI/Command/DocumentEditHelpers.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <math/mat4.h>
#include <nlohmann/json.hpp>

#include "Tarn/Core/ColorRandomizer.h"
#include "Tarn/Core/IconNames.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Coord/CRSRegistry.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandAssetAddOrRemove.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemAddOrRemove.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemMove.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemReorder.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemTranslate.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanObjectTranslateMultiple.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandLayerAddOrRemove.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandLayerReorder.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandObjectVisibility.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandStageConvertCRS.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandStageGroupUngroup.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandStageGroupableAddOrRemove.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandStageGroupableMove.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandStageGroupableReorder.h"
#include "Tarn/Studio/IntegrationUI/Command/ImportedCrs.h"
#include "Tarn/Studio/IntegrationUI/Document/AnnotationItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/CreateItemInLayer.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionBase.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphEdgeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"

namespace Tarn::Studio::IntegrationUI {

using filament::math::double3;
using filament::math::float3;
using filament::math::mat4;

namespace {

// The base colours of new layers, taken in turn.
constexpr std::array<float3, 10> kLayerBaseColors = {
        float3{1.0f, 0.5f, 0.25f},  float3{1.0f, 0.25f, 0.75f}, float3{0.75f, 0.5f, 1.0f},
        float3{0.5f, 0.5f, 1.0f},   float3{0.25f, 0.75f, 1.0f}, float3{0.0f, 1.0f, 0.5f},
        float3{1.0f, 0.75f, 0.25f}, float3{0.75f, 1.0f, 0.25f}, float3{1.0f, 0.25f, 0.0f},
        float3{0.75f, 1.0f, 1.0f},
};

// The position of the object in the list, or -1.
template <class List, class T> std::int64_t IndexOf(const List& list, const T* object) {
    // Callers have to test for a negative result before they cast to unsigned: -1 would become the
    // largest 64-bit value, which is kUnknownIndex and not an error.
    auto found = std::find(list.begin(), list.end(), object);
    return found == list.end() ? -1 : static_cast<std::int64_t>(found - list.begin());
}

// Whether `node` is `group` or one of its ancestors.
bool IsSelfOrAncestor(const StageGroupable* node, const StageGroup* group) {
    // The walk starts at the group itself and follows stageGroup up to the root, whose link is
    // null. A null group gives false.
    for (const StageGroupable* g = group; g != nullptr; g = g->stageGroup) {
        if (g == node) return true;
    }
    return false;
}

// The node is created first and joins the parent's children only when the command runs. With
// executeNow false the caller therefore gets a usable pointer to a node that no group lists yet.
template <class T> T* CreateGroupable(Project* project, const std::string& name,
                                      const char* defaultName, StageGroup* parent,
                                      bool executeNow) {
    if (project == nullptr || parent == nullptr) return nullptr;
    T* node = Project::CreateItem<T>(project, name.empty() ? std::string(defaultName) : name);
    if (node == nullptr) return nullptr;
    QueueEdit<CommandStageGroupableAddOrRemove<0>>(executeNow, node, parent);
    return node;
}

// A plan item created in the layer at once, placed at the position and refreshed completely.
template <class T> T* CreatePlanItem(Layer* layer, std::int32_t kind, const double3* position) {
    // The static_cast relies on CreateItemInLayer having been asked for exactly typeid(T), so kind
    // and T have to match. The refresh is left to the callers, because an edge still needs its two
    // ends before it can be refreshed.
    Item* item = CreateItemInLayer(layer, typeid(T), kind, std::string(), true);
    T* created = item != nullptr ? static_cast<T*>(item) : nullptr;
    if (created == nullptr) return nullptr;
    if (position != nullptr) created->setPosition(*position);
    return created;
}

void RefreshCompletely(Item* item) {
    // All 32 change bits are set, so the refresh that follows treats every aspect of the item as
    // changed.
    item->pending = ~std::uint32_t{0};
    item->refresh();
}

// The translation x rotation x scale matrix; scales below 1e-6 in magnitude are raised to 1e-6.
mat4 ComposeTransform(const double3& translation, const filament::math::quat& rotation,
                      double3 scale) {
    // A zero scale would make the matrix singular, and it could no longer be inverted. The sign is
    // lost only for tiny values: -1e-9 becomes 1e-6, while -2 stays -2.
    for (int i = 0; i < 3; ++i) {
        if (std::abs(scale[i]) < 1e-6) scale[i] = 1e-6;
    }
    // A point is scaled first, then rotated, then moved. With scale 2, no rotation and translation
    // (10, 0, 0), the point (1, 0, 0) lands at (12, 0, 0); another order would scale the
    // translation as well.
    return mat4::translation(translation) * mat4(rotation) * mat4::scaling(scale);
}

} // namespace

// The start index is drawn once per run and raised before each use. A draw of 7 makes the first
// layer take entry 8, the next entry 9 and the one after that entry 0. The index is shared by all
// stages and projects.
float3 NextLayerColor() {
    static int sColorIndex = Impl::RandomDraw() % 10;
    ++sColorIndex;
    const float3 base = kLayerBaseColors[static_cast<std::size_t>(sColorIndex % 10)];
    const float3 hsv = Impl::RgbToHsv(base);
    const float r1 = Impl::UniformDraw();
    const float r2 = Impl::UniformDraw();
    const float r3 = Impl::UniformDraw();
    // Only the hue of the base colour is used; its saturation and brightness are replaced. For
    // draws from 0 to 1, r1 shifts the hue by its full value, r2 adds between -0.02 and 0.02, and
    // r3 sets a saturation between 0.65 and 0.80. Brightness is fixed at 1.
    return Impl::HsvToRgb(float3{hsv.x + r1 + (-0.02f + 0.04f * r2), 0.65f + 0.15f * r3, 1.0f});
}

Layer* CreateLayer(Stage* stage, const std::string& name, std::uint64_t index, bool executeNow) {
    Project* project = stage != nullptr ? stage->GetOwner() : nullptr;
    if (project == nullptr) return nullptr;
    // The counter is shared by all stages and projects, starts at "Layer #0" and advances for
    // unnamed layers only. It guarantees no unique name, since a caller may pass the same text
    // itself.
    static std::uint32_t sUnnamedLayers = 0;
    const std::string layerName =
            name.empty() ? "Layer #" + std::to_string(sUnnamedLayers++) : name;
    Layer* layer = Project::CreateItem<Layer>(project, layerName);
    if (layer == nullptr) return nullptr;
    // The stage link is set before the command is queued. Until a deferred add has run, the layer
    // names its stage but is missing from that stage's list, so ReorderLayer and RemoveLayer
    // return false for it.
    layer->stage = stage;
    layer->color = NextLayerColor();
    QueueEdit<CommandLayerAddOrRemove<0>>(executeNow, project, stage, layer, index);
    return layer;
}

Stage* CreateStage(Project* project, const std::string& name, StageGroup* parent, bool executeNow) {
    return CreateGroupable<Stage>(project, name, "Stage", parent, executeNow);
}

StageGroup* CreateStageGroup(Project* project, const std::string& name, StageGroup* parent,
                             bool executeNow) {
    return CreateGroupable<StageGroup>(project, name, "Stage Group", parent, executeNow);
}

// Creates the group and moves the given nodes into it as one batch. Nodes that cannot be moved are
// skipped without failing the rest, and the new group is returned even when no node was moved.
StageGroup* CreateStageGroupFrom(Project* project, const std::string& name, StageGroup* parent,
                                 std::vector<StageGroupable*> nodes, bool executeNow) {
    // This return comes before BeginBatch, so every batch opened here is also closed.
    if (project == nullptr || parent == nullptr) return nullptr;
    CommandManager& manager = CommandManager::Get();
    manager.BeginBatch();
    StageGroup* group = CreateStageGroup(project, name, parent, executeNow);
    std::uint64_t index = 0;
    for (StageGroupable* node : nodes) {
        // A node that is the new group's parent, or lies above it, cannot go inside the group
        // without closing a loop. If Q contains P and the new group is made in P, moving Q into it
        // would put Q below itself.
        if (group == nullptr || node == nullptr || IsSelfOrAncestor(node, parent)) continue;
        StageGroup* oldParent = node->stageGroup;
        const std::int64_t oldIndex =
                oldParent != nullptr ? IndexOf(oldParent->children, node) : -1;
        // A node without a parent, or one its parent does not list, has no position that undo
        // could return it to, so it is left where it is. The target index advances only for
        // accepted nodes: A, null, B gives A index 0 and B index 1.
        if (oldIndex < 0) continue;
        // The move command clamps the index when it inserts; deferred moves must keep their own
        // order even though the new group is still empty now.
        QueueEdit<CommandStageGroupableMove>(executeNow, node, oldParent,
                                             static_cast<std::uint64_t>(oldIndex), group, index++);
    }
    manager.EndBatch();
    return group;
}

GraphNodeItem* CreateGraphNodeInLayer(const double3& position, Layer* layer) {
    GraphNodeItem* node = CreatePlanItem<GraphNodeItem>(layer, kItemTypeGraphNode, &position);
    if (node != nullptr) RefreshCompletely(node);
    return node;
}

GraphEdgeItem* CreateGraphEdgeInLayer(const std::pair<GraphNodeItem*, GraphNodeItem*>& ends,
                                      Layer* layer) {
    GraphEdgeItem* edge = CreatePlanItem<GraphEdgeItem>(layer, kItemTypeGraphEdge, nullptr);
    if (edge == nullptr) return nullptr;
    // The edge has already joined its layer when its ends are set, so the complete refresh has to
    // come after both assignments. Edges get no position of their own, which is why null was
    // passed above.
    edge->from = ends.first;
    edge->to = ends.second;
    RefreshCompletely(edge);
    return edge;
}

POIItem* CreatePOIInLayer(const double3& position, Layer* layer) {
    POIItem* poi = CreatePlanItem<POIItem>(layer, kItemTypePOI, &position);
    if (poi != nullptr) RefreshCompletely(poi);
    return poi;
}

AnnotationItem* CreateAnnotationInLayer(Layer* layer, const double3& position,
                                        const filament::math::quat& rotation) {
    if (layer == nullptr) return nullptr;
    Item* item = CreateItemInLayer(layer, typeid(AnnotationItem), kItemTypeAnnotation,
                                   std::string(), false);
    AnnotationItem* annotation = item != nullptr ? item->asAnnotationItem() : nullptr;
    if (annotation == nullptr) return nullptr;
    Project* project = layer->GetOwner();
    AnnotationItem* prototype = project != nullptr ? project->labelingTemplate : nullptr;
    // The project's labeling template supplies the class, anchor, colour and size of a new
    // annotation, while its position and rotation come from the arguments.
    if (prototype != nullptr) {
        annotation->classId = prototype->classId;
        annotation->anchor = prototype->anchor;
        annotation->color = prototype->color;
        const mat4 world = prototype->worldTransform();
        // The length of each of the first three matrix columns is the scale along that axis,
        // whatever the rotation. A column (0, 2, 0) gives scale 2. Lengths are never negative, so
        // a mirrored template loses its mirroring.
        const double3 scale{length(world[0].xyz), length(world[1].xyz), length(world[2].xyz)};
        annotation->setTransform(ComposeTransform(position, rotation, scale));
    } else {
        annotation->setPosition(position);
    }
    return annotation;
}

// The item has to be listed by exactly this layer, otherwise nothing is recorded. True means that
// a command was recorded; with executeNow false the item is still in the layer when this returns.
bool RemoveItem(Layer* layer, Item* item, bool executeNow) {
    if (layer == nullptr || item == nullptr) return false;
    const std::int64_t index = IndexOf(layer->items, item);
    if (index < 0) return false;
    return QueueEdit<CommandItemAddOrRemove<1>>(executeNow, item->GetOwner(), layer, item,
                                                static_cast<std::uint64_t>(index)) != nullptr;
}

bool RemoveLayer(Stage* stage, Layer* layer, bool executeNow) {
    if (stage == nullptr || layer == nullptr) return false;
    const std::int64_t index = IndexOf(stage->layers, layer);
    if (index < 0) return false;
    return QueueEdit<CommandLayerAddOrRemove<1>>(executeNow, stage->GetOwner(), stage, layer,
                                                 static_cast<std::uint64_t>(index)) != nullptr;
}

bool RemoveStageGroupable(StageGroupable* node, bool executeNow) {
    if (node == nullptr || node->stageGroup == nullptr) return false;
    // No list position is passed, unlike for items and layers: the command starts with
    // kUnknownIndex and searches for the node when it runs.
    return QueueEdit<CommandStageGroupableAddOrRemove<1>>(executeNow, node, node->stageGroup) !=
           nullptr;
}

bool RemoveObject(Project* project, Identifiable* object, bool executeNow) {
    if (object == nullptr) return false;
    constexpr std::uint32_t kNotRemovable =
            Statable::kImmutable | Statable::kHidden | Statable::kRemovalQueued;
    // Immutable objects, hidden ones and those whose removal already waits are refused here. This
    // also covers a selection that holds both a graph node and one of its edges, as whichever
    // comes second is not recorded again.
    if ((object->state & kNotRemovable) != 0) return false;
    // Expansions remove the objects of their own kinds their way (an AR course leaves its tour).
    for (ExpansionBase* expansion : ExpansionRegistry::Instance().Expansions()) {
        if (expansion != nullptr && expansion->isEnabled() &&
            expansion->onRemoveItem(project, object)) {
            return true;
        }
    }

    if (Item* item = object->asItem()) {
        bool recorded = false;
        // Groupables and layers are items as well, so they have to be tested before the last
        // branch, which would look for them in a layer's item list.
        if (StageGroupable* node = object->asStageGroupable()) {
            recorded = RemoveStageGroupable(node, executeNow);
        } else if (Layer* layer = object->asLayer()) {
            recorded = RemoveLayer(layer->stage, layer, executeNow);
        } else if (GraphNodeItem* graphNode = object->asGraphNodeItem()) {
            // An edge cannot stay without its node, so the node's edges are removed with it.
            // Deferring their removal also leaves this list unchanged while the loop walks it.
            for (GraphEdgeItem* edge : graphNode->edges) {
                if (edge == nullptr ||
                    (edge->state & (Statable::kRemovalQueued | Statable::kHidden)) != 0) {
                    continue;
                }
                // Each edge is removed from the layer that lists it, always at the next flush;
                // only an edge whose removal was recorded waits for it.
                if (RemoveItem(edge->GetParent(), edge, false)) {
                    edge->state |= Statable::kRemovalQueued;
                }
            }
            recorded = RemoveItem(graphNode->GetParent(), graphNode, executeNow);
        } else {
            recorded = RemoveItem(item->GetParent(), item, executeNow);
        }
        // The bit is set only for a removal that is still waiting. After an immediate run it would
        // stay on the removed object, and once undo had brought the object back, the check at the
        // top would refuse to remove it again.
        if (recorded && !executeNow) object->state |= Statable::kRemovalQueued;
        return recorded;
    }
    if (Asset* asset = object->asAsset()) {
        return QueueEdit<CommandAssetAddOrRemove<1>>(executeNow, asset->GetOwner(), asset) !=
               nullptr;
    }
    return false;
}

void RemoveSelectedObjects() {
    Project* project = DocumentContext::Instance().GetCurrentProject();
    if (project == nullptr || project->selection.selected.empty()) return;
    // The selection is copied first, so the loop does not depend on the live container if a
    // removal changes it.
    const std::vector<Identifiable*> selected(project->selection.selected.begin(),
                                              project->selection.selected.end());
    CommandManager& manager = CommandManager::Get();
    manager.BeginBatch(Localize("Item - Remove Item(s)"), kIconCancel);
    for (Identifiable* object : selected) RemoveObject(project, object, false);
    manager.EndBatch();
    project->selection.Prune();
}

void RemoveAssetDeferred(Project* project, Asset* asset) {
    // This goes straight to the command queue, without the state check and the expansion hooks
    // that RemoveObject applies.
    CommandManager::Get().Push<CommandAssetAddOrRemove<1>>(CommandAction::Redo, project, asset);
}

// The result is one static vector that the next call clears and refills. Use or copy it before
// calling again, and do not share it between threads. An edge counts as degenerate when either end
// is missing or both ends are the same node.
std::vector<GraphEdgeItem*>& CollectDegenerateGraphEdges(GraphNodeItem* node) {
    static std::vector<GraphEdgeItem*> sEdges;
    sEdges.clear();
    if (node == nullptr) return sEdges;
    for (GraphEdgeItem* edge : node->edges) {
        if (edge == nullptr) continue;
        if (edge->from == nullptr || edge->to == nullptr || edge->from == edge->to) {
            sEdges.push_back(edge);
        }
    }
    return sEdges;
}

void RemoveDegenerateGraphEdges(GraphNodeItem* node) {
    // The loop walks the shared static vector, so nothing inside it may call
    // CollectDegenerateGraphEdges again.
    for (GraphEdgeItem* edge : CollectDegenerateGraphEdges(node)) {
        CommandManager::Get().Push<CommandItemAddOrRemove<1>>(CommandAction::Redo, edge->GetOwner(),
                                                              edge->GetParent(), edge);
    }
}

// An item already in the layer is reordered; an item from elsewhere is moved into it, so a caller
// can handle a drop in either case with this one call.
bool ReorderItem(Layer* layer, Item* item, std::uint64_t newIndex, bool executeNow) {
    if (layer == nullptr || item == nullptr) return false;
    if (item->GetParent() == layer) {
        const std::int64_t index = IndexOf(layer->items, item);
        if (index < 0) return false;
        // The item was found, so the list is not empty and the subtraction cannot wrap. With 4
        // items a requested index of 9 becomes 3.
        const std::uint64_t last = layer->items.size() - 1;
        return QueueEdit<CommandItemReorder>(executeNow, layer->GetOwner(), layer, item,
                                             static_cast<std::uint64_t>(index),
                                             std::min(newIndex, last)) != nullptr;
    }
    // The index is passed on unclamped, because a move adds an entry and the position after the
    // current last one is valid.
    return QueueEdit<CommandItemMove>(executeNow, layer->GetOwner(), item, layer, newIndex) !=
           nullptr;
}

bool ReorderLayer(Stage* stage, Layer* layer, std::uint64_t newIndex, bool executeNow) {
    // The layer has to belong to this stage already: this function changes the order only and does
    // not move layers between stages.
    if (stage == nullptr || layer == nullptr || layer->stage != stage) return false;
    const std::int64_t index = IndexOf(stage->layers, layer);
    if (index < 0) return false;
    const std::uint64_t last = stage->layers.size() - 1;
    return QueueEdit<CommandLayerReorder>(executeNow, stage, layer,
                                          static_cast<std::uint64_t>(index),
                                          std::min(newIndex, last)) != nullptr;
}

bool MoveStageGroupable(StageGroupable* node, StageGroup* newParent, std::uint64_t index,
                        bool executeNow) {
    if (node == nullptr || newParent == nullptr || node->stageGroup == nullptr) return false;
    StageGroup* oldParent = node->stageGroup;
    const std::int64_t oldIndex = IndexOf(oldParent->children, node);
    if (oldIndex < 0) return false;
    // The old index is stored as the place undo returns to. The new one is limited to the child
    // count and not to count minus one, since inserting after the last child is allowed: with 3
    // children, index 3 appends. The command lowers it again if the list has become shorter by the
    // time it runs.
    return QueueEdit<CommandStageGroupableMove>(
                   executeNow, node, oldParent, static_cast<std::uint64_t>(oldIndex), newParent,
                   std::min<std::uint64_t>(index, newParent->children.size())) != nullptr;
}

bool ReorderStageGroupable(StageGroupable* node, std::uint64_t newIndex, bool executeNow) {
    if (node == nullptr || node->stageGroup == nullptr) return false;
    const std::vector<StageGroupable*>& children = node->stageGroup->children;
    const std::int64_t oldIndex = IndexOf(children, node);
    if (oldIndex < 0) return false;
    // The limit here is the child count, and the command itself lowers the position to the last
    // one. With 3 children a request for 7 is stored as 3 and carried out as 2.
    return QueueEdit<CommandStageGroupableReorder>(
                   executeNow, node, static_cast<std::uint64_t>(oldIndex),
                   std::min<std::uint64_t>(newIndex, children.size())) != nullptr;
}

bool UngroupStageGroup(StageGroup* group, bool executeNow) {
    // A null group may be passed: the command then has no parent, and its CanRun check refuses to
    // run it.
    QueueEdit<CommandStageGroupUngroup>(executeNow, group);
    return true;
}

bool ChangeVisibility(std::span<const VisibilityChange> changes, const char* historyName) {
    auto needed = [](const VisibilityChange& change) {
        const Identifiable* object = change.object;
        // A removed object is brought back by undoing its removal, never by a visibility edit.
        if (object == nullptr || IsDestroyed(object) || !object->isInDocument()) return false;
        // Hidden means both bits set and visible means neither. An object that carries kHidden
        // alone therefore still needs an edit to become hidden by the author.
        const std::uint32_t wanted =
                change.hidden ? Statable::kHidden | Statable::kHiddenByAuthor : 0u;
        return (object->state & (Statable::kHidden | Statable::kHiddenByAuthor)) != wanted;
    };
    // Without this check, a request that changes nothing would still open a batch under the given
    // name.
    if (std::none_of(changes.begin(), changes.end(), needed)) return false;
    CommandManager& manager = CommandManager::Get();
    manager.BeginBatch(historyName != nullptr ? Localize(historyName) : nullptr);
    for (const VisibilityChange& change : changes) {
        // The test is repeated because each edit runs at once: a second entry for the same object
        // is judged by the state the first one left behind.
        if (needed(change)) QueueEdit<CommandObjectVisibility>(true, change.object, change.hidden);
    }
    manager.EndBatch();
    return true;
}

// Returns true only when a conversion was recorded. False covers a stage without a project, data
// without a system code, a system and origin equal to the project's, and unreadable JSON.
bool ConvertImportedStageCRS(Stage* stage, const nlohmann::json& stageJson) {
    Project* project = stage != nullptr ? stage->GetOwner() : nullptr;
    if (project == nullptr) return false;
    try {
        const std::string code = ReadImportedCrsString("code", stageJson);
        if (code.empty()) return false;
        const std::int32_t type = ReadImportedCrsInt("type", stageJson);
        const Coord::CRS* source = Coord::CRSRegistry::find(code);
        const Coord::CRS* target = project->crs.crs;
        // The stored offset in the project's own form, (east, north, height): the reader gives
        // it in scene axes.
        const double3 scene = ReadImportedCrsOffset(stageJson);
        // Scene axes have y up and z pointing south, so east is x, north is -z and height is y. A
        // scene offset of (100, 20, -300) becomes (100, 300, 20).
        const double3 sourceOrigin{scene.x, -scene.z, scene.y};
        const double3 targetOrigin = project->crs.origin;
        // The stored definition is read only when the registry does not know the code and the type
        // says it is a user system. A known code takes precedence over the definition in the file.
        if (source == nullptr && type == static_cast<std::int32_t>(Coord::CRSType::User)) {
            source = Coord::CRSRegistry::getOrCreateUser(
                    "::imported", ReadImportedCrsString("definition", stageJson), -1);
        }
        // The origins are compared exactly, without a tolerance, so even a tiny difference in one
        // coordinate leads to a conversion.
        if (source == target && sourceOrigin.x == targetOrigin.x &&
            sourceOrigin.y == targetOrigin.y && sourceOrigin.z == targetOrigin.z) {
            return false;
        }
        return QueueEdit<CommandStageConvertCRS>(true, stage, source, target, sourceOrigin,
                                                 targetOrigin) != nullptr;
    } catch (const nlohmann::json::exception& error) {
        // Only JSON errors are turned into a warning and a false result; other exceptions reach
        // the caller.
        Logger::Instance().Log(LogLevel::Warning, "ConvertImportedStageCRS() -> {}", error.what());
        return false;
    }
}

bool MoveSelectionBy(const std::vector<Identifiable*>& selected,
                     const filament::math::double3& offset) {
    // NaN never compares equal to zero, so it needs a test of its own. A NaN or infinite offset
    // would ruin the coordinates for good, because subtracting it again does not restore them.
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y) || !std::isfinite(offset.z) ||
        offset == filament::math::double3(0.0)) {
        return false;
    }
    std::vector<Plan::Object*> planObjects;
    std::vector<Item*> others;
    for (Identifiable* object : selected) {
        auto* item = dynamic_cast<Item*>(object);
        if (item == nullptr) continue;
        if (Plan::Object* plan = item->planObject()) {
            // Several selected items can share one plan object. Listing it twice could move it
            // twice, so an offset of 5 would become 10.
            if (std::find(planObjects.begin(), planObjects.end(), plan) == planObjects.end())
                planObjects.push_back(plan);
        } else {
            others.push_back(item);
        }
    }
    // If the selection holds nothing movable, the function leaves before a batch is opened.
    if (planObjects.empty() && others.empty()) return false;
    CommandManager& manager = CommandManager::Get();
    manager.BeginBatch(Localize("Move By"), kIconTranslate);
    if (!planObjects.empty()) {
        QueueEdit<CommandPlanObjectTranslateMultiple>(true, planObjects.data(), planObjects.size(),
                                                      offset);
    }
    // Plan objects keep the offset in double precision, but for these items it is narrowed to
    // float, which holds about seven significant digits: 1234567.891 becomes 1234567.875.
    for (Item* item : others)
        QueueEdit<CommandItemTranslate>(true, item, filament::math::float3(offset));
    manager.EndBatch();
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
