#pragma once

#include <cstdint>

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::Studio::IntegrationUI {

class StageGroup;
class StageGroupable;

/**
 * "Stage/StageGroup - Move": moves a stage or group from one group to another (or to another
 * place in the same group). The node is inserted at the requested position lowered to the
 * target's child count at the moment of insertion, so a move within one group never inserts
 * past the end. Both groups get 0x10.
 */
class CommandStageGroupableMove : public CommandBase {
public:
    CommandStageGroupableMove(StageGroupable* node, StageGroup* oldParent, std::uint64_t oldIndex,
                              StageGroup* newParent, std::uint64_t newIndex);

    const char* name() const override;
    const char* icon() const override;
    bool redo() override { return Move(mOldParent, mNewParent, mNewIndex); }
    bool undo() override { return Move(mNewParent, mOldParent, mOldIndex); }
    bool isUndoable() const override { return true; }

private:
    bool Move(StageGroup* from, StageGroup* to, std::uint64_t index);

    StageGroupable* mNode;  // not owned
    StageGroup* mOldParent; // not owned
    std::uint64_t mOldIndex;
    StageGroup* mNewParent; // not owned
    std::uint64_t mNewIndex;
};

} // namespace Tarn::Studio::IntegrationUI
