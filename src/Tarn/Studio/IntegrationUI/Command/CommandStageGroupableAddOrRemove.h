#pragma once

#include <cstdint>

#include "Tarn/Studio/CommandBase.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandSteps.h"

namespace Tarn::Studio::IntegrationUI {

class StageGroup;
class StageGroupable;

/**
 * "Stage/StageGroup - Add" (Remove = 0) and "Stage/StageGroup - Remove" (Remove = 1): puts a
 * stage or stage group into a group's children or takes it out. `<0>` inserts on redo and
 * removes on undo, `<1>` the other way round.
 *
 * Insertion puts the node at the remembered index (unknown at first: appended, the position
 * remembered), shows it, clears its removal-queued bit and re-parents it (group link and scene
 * node) under the group. Removal takes it out at the remembered index or where it is found,
 * hides it and leaves it without parent. Both set the group's 0x10. The node's own stages,
 * layers and items are not touched; a node still out when the command is disposed is destroyed
 * with everything under it.
 */
template <int Remove>
class CommandStageGroupableAddOrRemove : public CommandBase {
public:
    CommandStageGroupableAddOrRemove(StageGroupable* node, StageGroup* parent);

    const char* name() const override;
    const char* icon() const override;
    bool redo() override { return Remove == 0 ? Insert() : Take(); }
    bool undo() override { return Remove == 0 ? Take() : Insert(); }
    bool isUndoable() const override { return true; }
    void dispose(CommandPool& pool) override;

    std::uint64_t GetIndex() const { return mIndex; }

private:
    bool Insert();
    bool Take();

    StageGroupable* mNode; // not owned: the project owns it
    StageGroup* mParent;   // not owned
    std::uint64_t mIndex = kUnknownIndex;
    HeldObject mHeld;
    bool mOut = false;
};

extern template class CommandStageGroupableAddOrRemove<0>;
extern template class CommandStageGroupableAddOrRemove<1>;

} // namespace Tarn::Studio::IntegrationUI
