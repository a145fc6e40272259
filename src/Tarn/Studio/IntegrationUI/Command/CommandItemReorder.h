#pragma once

#include <cstdint>

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::Studio::IntegrationUI {

class Item;
class Layer;
class Project;

/**
 * "Item - Reorder": moves an item from one position of its layer's list to another; the items
 * between shift by one. Both positions are lowered to the last position when the list is
 * shorter. Sets no change flag.
 */
class CommandItemReorder : public CommandBase {
public:
    CommandItemReorder(Project* project, Layer* layer, Item* item, std::uint64_t oldIndex,
                       std::uint64_t newIndex);

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isUndoable() const override { return true; }
    MergeTarget mergeTarget() const override { return {mItem}; }

private:
    bool Reorder(std::uint64_t from, std::uint64_t to);

    [[maybe_unused]] Project* mProject; // not owned
    Layer* mLayer;                      // not owned
    Item* mItem;                        // not owned
    std::uint64_t mOldIndex;
    std::uint64_t mNewIndex;
};

} // namespace Tarn::Studio::IntegrationUI
