#pragma once

#include <cstdint>

#include "Tarn/Studio/CommandBase.h"

namespace Tarn::Studio::IntegrationUI {

class Item;
class Layer;
class Project;

/**
 * "Item - Add" (Remove = 0) and "Item - Remove" (Remove = 1): puts an item into a layer's list
 * or takes it out. Neither direction destroys the item: a removed item stays hidden and
 * detached in its project, and the command keeps a pointer to it.
 *
 * Adding inserts the item at the remembered index (-1 appends), shows it, clears its
 * removal-queued bit, makes the layer its parent and hangs its scene node under the layer's, and
 * for a graph edge enters the edge into its end nodes' edge sets (pending 0x200 on both); an item
 * that was hidden then tells its dependents. Removing runs the same steps the other way round.
 * Both directions set the layer's pending 0x10.
 */
template <int Remove>
class CommandItemAddOrRemove : public CommandBase {
public:
    CommandItemAddOrRemove(Project* project, Layer* layer, Item* item, std::int32_t index = -1)
        : mProject(project), mLayer(layer), mItem(item), mIndex(index) {}

    const char* name() const override;
    bool redo() override { return Remove == 0 ? Add() : Take(); }
    bool undo() override { return Remove == 0 ? Take() : Add(); }
    MergeTarget mergeTarget() const override { return {mItem}; }

    Item* GetItem() const { return mItem; }
    Layer* GetLayer() const { return mLayer; }

private:
    bool Add();
    bool Take();

    Project* mProject;   // not owned
    Layer* mLayer;       // not owned
    Item* mItem;         // not owned: the project owns it
    std::int32_t mIndex;
};

extern template class CommandItemAddOrRemove<0>;
extern template class CommandItemAddOrRemove<1>;

} // namespace Tarn::Studio::IntegrationUI
