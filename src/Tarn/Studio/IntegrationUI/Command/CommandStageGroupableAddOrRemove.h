#pragma once

#include <cstdint>

#include "Tarn/Studio/IntegrationUI/Command/CommandAddOrRemoveBase.h"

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
template <int Remove> class CommandStageGroupableAddOrRemove
    : public CommandAddOrRemoveBase<Remove> {
public:
    CommandStageGroupableAddOrRemove(StageGroupable* node, StageGroup* parent);

    const char* name() const override;
    const char* icon() const override;

    std::uint64_t GetIndex() const { return mIndex; }

private:
    bool Insert() override;
    bool Take() override;

    StageGroupable* mNode; // not owned: the project owns it
    StageGroup* mParent;   // not owned
    std::uint64_t mIndex = kUnknownIndex;
};

extern template class CommandStageGroupableAddOrRemove<0>;
extern template class CommandStageGroupableAddOrRemove<1>;

} // namespace Tarn::Studio::IntegrationUI
