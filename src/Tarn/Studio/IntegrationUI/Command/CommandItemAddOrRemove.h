#pragma once

#include <cstdint>

#include "Tarn/Studio/IntegrationUI/Command/CommandAddOrRemoveBase.h"

namespace Tarn::Studio::IntegrationUI {

class Item;
class Layer;
class Project;

/**
 * "Item - Add" (Remove = 0) and "Item - Remove" (Remove = 1): puts an item into a layer's list
 * or takes it out. `<0>` inserts on redo and removes on undo, `<1>` the other way round.
 *
 * Insertion puts the item at the remembered index (`kUnknownIndex` or any index past the end
 * appends and remembers the position it got), shows it, clears its removal-queued bit, attaches
 * it to the layer and, for a graph edge, enters the edge into its end nodes' edge sets; an item
 * that was hidden then tells its dependents. Removal takes it out at the remembered index (or
 * where it is found, remembering that), hides and detaches it, takes a graph edge out of its
 * ends' edge sets and tells the dependents when it was visible. Both set the layer's 0x10.
 *
 * Neither direction destroys the item. When the command is disposed while it holds the item
 * out of the document, nothing can bring the item back and it is destroyed with the command.
 */
template <int Remove> class CommandItemAddOrRemove : public CommandAddOrRemoveBase<Remove> {
public:
    CommandItemAddOrRemove(Project* project, Layer* layer, Item* item,
                           std::uint64_t index = kUnknownIndex);

    const char* name() const override;
    const char* icon() const override;
    MergeTarget mergeTarget() const override { return {mItem}; }

    Item* GetItem() const { return mItem; }
    Layer* GetLayer() const { return mLayer; }
    std::uint64_t GetIndex() const { return mIndex; }

private:
    bool Insert() override;
    bool Take() override;

    Project* mProject; // not owned
    Layer* mLayer;     // not owned
    Item* mItem;       // not owned: the project owns it
    std::uint64_t mIndex;
};

extern template class CommandItemAddOrRemove<0>;
extern template class CommandItemAddOrRemove<1>;

} // namespace Tarn::Studio::IntegrationUI
