#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <tsl/ordered_set.h>

#include "Tarn/Core/AddressHash.h"

namespace Tarn::Studio::IntegrationUI {

class Identifiable;
class Layer;
class Project;
class Stage;
class StageGroup;

/**
 * The editor state of a project: the selected objects in selection order, the primary (last
 * touched) object, the current stage group, stage and layer, the clipboard, the kind mask and
 * kind filter, the per-frame change flags and the project's change counter (`revision`).
 *
 * The selection does not own its objects; it calls their `select` and `deselect` when they
 * enter or leave it.
 */
class Selection {
public:
    using ObjectSet = tsl::ordered_set<Identifiable*, AddressHash>;

    explicit Selection(Project* owner = nullptr) : project(owner) {}
    /**
     * Copies the current stage and layer, the selected set in its order, `primary`,
     * `kindMask`, `hash` and `kindFilter`; the copy has no project, no stage group, an empty
     * clipboard and list, and fresh flags.
     */
    Selection(const Selection& other);
    /**
     * Copies the current stage and layer, `kindFilter`, the selected set (through Assign, so
     * the objects hear deselect and select), `primary`, `kindMask` and `hash`.
     */
    Selection& operator=(const Selection& other);

    std::size_t Count() const { return selected.size(); }
    /// The first selected object in selection order, or null.
    Identifiable* Front() const { return selected.empty() ? nullptr : *selected.begin(); }

    /// Calls `deselect` on every selected object in selection order; the set stays as it is.
    void Clear();
    /// Clear, then empties the set, drops `primary` and refreshes.
    void Reset();
    /**
     * Adds the objects in order: each one that fits the kind rule (tested against the mask as
     * it was when the call began) is inserted, gets `select` when it is new, and becomes
     * `primary`. Refreshes when anything was inserted.
     */
    void AddMany(Identifiable* const* objects, std::size_t count);
    /// Recomputes `kindMask`, `hash` and `selectedList`; drops a dead or hidden `primary`.
    void Refresh();
    /**
     * Drops, in place and in order, every element that is null, no longer alive or no longer
     * visible; live elements get `deselect` first. Refreshes once when anything was dropped.
     */
    void Prune();

    /// The mode kind (`kindFilter`) is -1, or the layer accepts it.
    bool LayerFitsMode(const Layer* layer) const;
    /// The mode kind is -1 or 0, or the stage is the current stage and one of its layers
    /// accepts the mode kind.
    bool StageHasLayerForMode(const Stage* stage) const;
    /**
     * Stores the kind the active tool mode creates (-1: none) as the mode kind. When the current
     * layer cannot take it, the selection is emptied and the nearest layer of the current stage
     * that takes it becomes current. False when such a layer was needed and none was found.
     */
    bool SetModeKind(std::int32_t kind);

    /// Whether an object with the kind bit may join a selection with the mask.
    bool FitsKind(std::uint32_t mask, std::uint32_t bit) const;

    /// Reset, then the objects added as AddMany adds them.
    void Assign(Identifiable* const* objects, std::size_t count);
    /// Reset, then the selected objects of the source in their order.
    void Assign(const Selection& source);
    /// No current stage or layer, empty clipboard and selection, masks 0, no filter, revision 0.
    void ResetAll();
    /// Makes a live, visible object the only selected one; null and hidden objects are ignored.
    void Select(Identifiable* object);
    /// Shift-click: a selected object leaves; another joins when its kind fits, else replaces the
    /// selection. The object becomes primary. Null, dead and hidden objects are ignored.
    void Toggle(Identifiable* object);
    /// Adds a live, visible object whose kind fits; it becomes primary.
    void Add(Identifiable* object);
    /// Takes the listed objects that are selected out (each gets deselect and becomes primary).
    void Remove(Identifiable* const* objects, std::size_t count);
    /// Every selected object gets deselect; the selection is emptied and `primary` dropped.
    void ClearAll();
    /// The clipboard becomes a copy of the selected set, in order.
    void CopyToClipboard();
    /**
     * Copies every clipboard item that the current layer accepts into it (kinds without a copy
     * give none); with `randomOffset` all copies move by one random offset with x and z in
     * [-1, 1] and no change of height. The copies become the selection (empty when none).
     */
    void Paste(bool randomOffset);
    /// Selects every item of the stage's Shape, Symbol and Route layers, kinds mixed.
    void SelectStagePlanItems(Stage* stage);
    /// Derives the current stage, layer and stage group from the first selected object.
    void UpdateCurrent();
    /**
     * Once per frame: prunes, updates the current objects, sets the change flags against the
     * project's snapshot, moves the `kCurrent` bit to the new current stage and layer, and
     * copies this state into the snapshot.
     */
    void SyncCurrent();

    Project* project = nullptr;              // not owned
    StageGroup* currentStageGroup = nullptr; // not owned
    Stage* currentStage = nullptr;           // not owned
    Layer* currentLayer = nullptr;           // not owned
    ObjectSet clipboard;
    ObjectSet selected;
    std::vector<Identifiable*> selectedList;
    Identifiable* primary = nullptr;
    std::uint32_t kindMask = 0;
    std::uint32_t hash = 0;
    bool allowMixedKinds = false;
    bool stageChanged = false;
    bool layerChanged = false;
    bool selectionChanged = false;
    std::int32_t kindFilter = -1;
    std::uint32_t revision = 0;
    std::int32_t currentStageIndex = -1;
    Identifiable* focus = nullptr;
};

/// The editor state of a project is its selection record.
using EditorState = Selection;

/// Calls the object's `select`; nothing for null.
void NotifySelected(Identifiable* object);
/// Calls the object's `deselect`; nothing for null.
void NotifyDeselected(Identifiable* object);

} // namespace Tarn::Studio::IntegrationUI
