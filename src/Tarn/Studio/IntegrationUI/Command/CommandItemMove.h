#pragma once

#include <cstdint>

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::Studio::IntegrationUI {

class Item;
class Layer;
class Project;

/**
 * "Item - Move": moves an item from its layer to another layer (or to another place in the same
 * layer). The source is the item's layer and position at construction, the target position the
 * requested one lowered to the target's item count. The item is inserted at the target position
 * lowered to the list's length at the moment of insertion, so a move within one layer never
 * inserts past the end. Both layers get 0x10.
 */
class CommandItemMove : public CommandBase {
public:
    CommandItemMove(Project* project, Item* item, Layer* target, std::uint64_t index);

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isUndoable() const override { return true; }
    MergeTarget mergeTarget() const override { return {mItem}; }

    Layer* GetSourceLayer() const { return mSource; }
    std::uint64_t GetSourceIndex() const { return mSourceIndex; }
    Layer* GetTargetLayer() const { return mTarget; }
    std::uint64_t GetTargetIndex() const { return mTargetIndex; }

private:
    bool Move(Layer* from, Layer* to, std::uint64_t index);

    [[maybe_unused]] Project* mProject; // not owned
    Item* mItem;                        // not owned
    Layer* mSource;                     // not owned
    std::uint64_t mSourceIndex;
    Layer* mTarget; // not owned
    std::uint64_t mTargetIndex;
};

} // namespace Tarn::Studio::IntegrationUI
