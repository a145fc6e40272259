#pragma once

#include <string>

namespace Tarn::Studio::IntegrationUI {

class Identifiable;
class Item;
class Layer;
class StageGroupable;

/**
 * The drop state of one hierarchy row while something is dragged over it: the payload name,
 * the dragged object, the target (set only when the drop is delivered), the side (-1 above the
 * row, 0 onto it, +1 below it) and the y of the indicator line.
 *
 * Allow flags: bit 0 allows dropping onto the row, bit 1 above or below it.
 */
class DropIndicator {
public:
    static constexpr int kOnto = 1;
    static constexpr int kBeside = 2;

    /**
     * The side of a pointer at y over a row [top, bottom]: with kBeside, above the middle
     * band (-1) or below it (+1), the band's half height being 0.35 of the row height when
     * kOnto is also allowed and 0 otherwise; else 0.
     */
    static int SideOf(float pointerY, float top, float bottom, int allow);

    /**
     * Over the last drawn item (the row): stores the name (when given), the dragged and target
     * objects, computes the side from the pointer and draws the indicator: a 1-pixel line at
     * the row's top (-1) or bottom (+1), or the row filled at alpha 0.25 when dropping onto it.
     */
    void update(const char* name, Identifiable* draggedObject, Identifiable* targetObject,
                int allow);

    bool isDelivered() const { return dragged != nullptr && target != nullptr; }

    std::string payload;
    Identifiable* dragged = nullptr;
    Identifiable* target = nullptr;
    int side = 0;
    float lineY = 0.0f;
};

// The drops of the Hierarchy window. Each queues its commands for the next flush and makes
// one history entry; a refused drop queues nothing and answers false (an item refused by a
// layer also says why: a warning in the Message window and a toast).

/// The index a dragged row takes when dropped beside a row of the same list:
/// target - (1 when the dragged row comes before it) + (1 when dropped below), at least 0.
long long SameListDropIndex(long long draggedIndex, long long targetIndex, int side);

/**
 * Why the layer does not take the item from another layer (a localization key), or null when
 * it does: its kind is not one the layer accepts, or it is a route-graph element (state bit
 * 0x1000000), which stays in its layer. An item of the layer itself is always taken.
 */
const char* ItemMoveRefusal(const Item* dragged, const Layer* target);

/**
 * An item dropped beside an item row: within one layer it is reordered; into another layer it
 * moves to the target's index (+1 below) unless `ItemMoveRefusal` refuses it.
 */
bool DropItemOnItem(Item* dragged, Item* target, int side);
/// An item dropped on a layer row goes to the end of that layer, unless `ItemMoveRefusal`
/// refuses it, as a drop on one of its rows would.
bool DropItemOnLayer(Item* dragged, Layer* target);
/// A layer dropped beside a layer of the same stage is reordered; false when nothing changes.
bool DropLayerOnLayer(Layer* dragged, Layer* target, int side);

/**
 * The allow flags of a stage or stage group dragged over a stage or group row: 0 when the row
 * is the dragged object, lies inside its subtree or is its parent; kOnto for a group row;
 * kOnto | kBeside when both are of the same kind (a group dropped on a stage: 0).
 */
int StageDropAllow(StageGroupable* dragged, StageGroupable* target);
/**
 * A stage or group dropped on a stage or group row: beside it, reordered within the parent
 * or moved into the row's parent at its index (+1 below); onto a stage, both stages go into a
 * new group "StageGroup" in the row's parent (dragged first); onto a group, the dragged object
 * becomes the group's last child.
 */
bool DropStageGroupable(StageGroupable* dragged, StageGroupable* target, int side);

} // namespace Tarn::Studio::IntegrationUI
