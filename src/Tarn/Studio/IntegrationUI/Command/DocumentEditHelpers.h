#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <math/quat.h>
#include <math/vec3.h>
#include <nlohmann/json_fwd.hpp>

#include "Tarn/Studio/Command/CommandManager.h"

namespace Tarn::Studio::IntegrationUI {

class AnnotationItem;
class Asset;
class GraphEdgeItem;
class GraphNodeItem;
class Identifiable;
class Item;
class Layer;
class POIItem;
class Project;
class Stage;
class StageGroup;
class StageGroupable;

// The document edit helpers: the small functions through which windows, menus, tool modes and
// importers change the document. Each one checks the request, creates what is needed and records
// the change as one command on the main command manager. Helpers open no batch of their own
// unless they say so; callers wrap several calls in BeginBatch/EndBatch.
//
// The executeNow rule: with executeNow the command is queued as already applied and its redo runs
// before the helper returns; without it the command is queued for the next flush, which runs its
// redo. A refused request records nothing and answers false or null. Main thread only.

/**
 * Builds a command on the main manager and queues it under the executeNow rule (see above);
 * the command, or null when the pool is exhausted (nothing queued, nothing run).
 */
template <class T, class... Args> T* QueueEdit(bool executeNow, Args&&... args) {
    T* command = CommandManager::Get().Push<T>(
            executeNow ? CommandAction::Applied : CommandAction::Redo, std::forward<Args>(args)...);
    if (command != nullptr && executeNow) command->redo();
    return command;
}

/// The colour of a new layer: the next of ten base colours, its hue shifted by a random amount,
/// saturation 0.65-0.8 and full value (process-wide colour index, rand() draws).
filament::math::float3 NextLayerColor();

/**
 * A new layer of the stage's project ("Layer #" and the next value of a process-wide counter
 * when the name is empty) with its stage link and a new-layer colour, added to the stage at the
 * index (an index at or past the end appends). Null for a stage without project.
 */
Layer* CreateLayer(Stage* stage, const std::string& name, std::uint64_t index, bool executeNow);
/// A new stage ("Stage" when the name is empty) appended to the parent group; null for a null
/// parent.
Stage* CreateStage(Project* project, const std::string& name, StageGroup* parent, bool executeNow);
/// A new stage group ("Stage Group" when the name is empty) appended to the parent group; null
/// for a null parent.
StageGroup* CreateStageGroup(Project* project, const std::string& name, StageGroup* parent,
                             bool executeNow);
/**
 * In one batch: a new group in the parent, then every listed node moved into it in list order.
 * A listed node that is the parent itself or one of its ancestors is skipped. Null for a null
 * parent.
 */
StageGroup* CreateStageGroupFrom(Project* project, const std::string& name, StageGroup* parent,
                                 std::vector<StageGroupable*> nodes, bool executeNow);

/// A graph node added to the layer at once and placed at the position; null when the layer
/// refuses graph nodes.
GraphNodeItem* CreateGraphNodeInLayer(const filament::math::double3& position, Layer* layer);
/// A graph edge between the pair's nodes added to the layer at once; null when the layer
/// refuses graph edges.
GraphEdgeItem* CreateGraphEdgeInLayer(const std::pair<GraphNodeItem*, GraphNodeItem*>& ends,
                                      Layer* layer);
/// A POI added to the layer at once and placed at the position; null when the layer refuses
/// POIs.
POIItem* CreatePOIInLayer(const filament::math::double3& position, Layer* layer);
/**
 * An annotation added to the layer at the next flush. With the project's labeling template it
 * takes the template's class id, anchor and colour, and the template's world transform with the
 * translation and rotation replaced (the template's scale kept); without one only its position
 * is set. Null for a null layer or one that refuses annotations.
 */
AnnotationItem* CreateAnnotationInLayer(Layer* layer, const filament::math::double3& position,
                                        const filament::math::quat& rotation);

/// Removes the item from the layer; false when the layer does not list it.
bool RemoveItem(Layer* layer, Item* item, bool executeNow);
/// Removes the layer from the stage; false when the stage does not list it.
bool RemoveLayer(Stage* stage, Layer* layer, bool executeNow);
/// Removes the stage or group from its parent group; false for null or a node without parent.
bool RemoveStageGroupable(StageGroupable* node, bool executeNow);
/**
 * The one removal entry point for any object: stages, groups, layers and items through the
 * helpers above (a graph node's edges first, always at the next flush), assets through "Asset -
 * Remove", anything else through the first enabled expansion that takes it. False for null, for
 * an immutable or hidden object, for one already queued for removal, and for an object nothing
 * removes. A deferred removal marks the object as queued (state 0x10) until its command runs.
 */
bool RemoveObject(Project* project, Identifiable* object, bool executeNow);
/// Removes every selected object of the current project as one history entry ("Item - Remove
/// Item(s)") at the next flush, then prunes the selection. Nothing for an empty selection.
void RemoveSelectedObjects();
/// Queues "Asset - Remove" for the next flush.
void RemoveAssetDeferred(Project* project, Asset* asset);
/// The node's edges that lack an end or join the node to itself, in edge-set order, in one
/// process-wide list reused by the next call.
std::vector<GraphEdgeItem*>& CollectDegenerateGraphEdges(GraphNodeItem* node);
/// Queues the removal of every degenerate edge of the node for the next flush.
void RemoveDegenerateGraphEdges(GraphNodeItem* node);

/**
 * Puts the item at the index of the layer: a reorder when the item belongs to the layer (an
 * index past the end means the last position), else a move into the layer (the command clamps
 * the index). Whether the layer accepts the item's kind is the caller's check. False when the
 * item belongs to the layer but is missing from its list.
 */
bool ReorderItem(Layer* layer, Item* item, std::uint64_t newIndex, bool executeNow);
/// Moves the layer within its stage (an index past the end means the last position); false
/// when the layer does not belong to the stage.
bool ReorderLayer(Stage* stage, Layer* layer, std::uint64_t newIndex, bool executeNow);
/// Moves the node into the new parent at min(index, child count); false when the node has no
/// parent listing it, or there is no new parent.
bool MoveStageGroupable(StageGroupable* node, StageGroup* newParent, std::uint64_t index,
                        bool executeNow);
/// Moves the node within its parent to min(index, child count); false when the node has no
/// parent listing it.
bool ReorderStageGroupable(StageGroupable* node, std::uint64_t newIndex, bool executeNow);
/// Dissolves the group into its parent ("Ungroup"); true.
bool UngroupStageGroup(StageGroup* group, bool executeNow);

/// One object of a visibility edit and the state it is to take.
struct VisibilityChange {
    Identifiable* object = nullptr;
    bool hidden = false;
};
/**
 * Hides and shows objects as the author does (the Hierarchy's eyes, the stage visibility
 * shortcuts): one history entry, run at once, named `historyName` (a static key, localized
 * here; null takes the first change's name). Objects already in the state asked for, null and
 * dead ones are left alone. False, with nothing recorded, when nothing changes.
 */
bool ChangeVisibility(std::span<const VisibilityChange> changes, const char* historyName = nullptr);

/**
 * Converts a stage just read from a project or import file into the project's coordinate
 * reference system and origin, from the system named by the stage's "crs" block (a user system
 * "::imported" from its "definition" when the code is unknown and the type is 3). Records and
 * runs "Convert Coordinate Reference System" and answers true; false, with nothing recorded,
 * when the block names no system, when stage and project already agree, or when the block is
 * malformed (logged).
 */
bool ConvertImportedStageCRS(Stage* stage, const nlohmann::json& stageJson);

/**
 * Moves every selected item by the offset (scene axes) as one history entry ("Move By"): the
 * plan objects of plan items together ("Object - Translate (Multiple)"), the other items each
 * ("Item - Translate"). Applied at once. False, recording nothing, for an empty selection or a
 * zero or non-finite offset.
 */
bool MoveSelectionBy(const std::vector<Identifiable*>& selected,
                     const filament::math::double3& offset);

} // namespace Tarn::Studio::IntegrationUI
