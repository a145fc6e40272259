#pragma once

#include <cstdint>

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::Studio::IntegrationUI {

class StageGroup;
class StageGroupable;

/**
 * "Stage/StageGroup - Reorder": moves a stage or group from one position of its parent's
 * children to another (both lowered to the last position); the children between shift by one.
 * The parent is the node's parent at construction; it gets 0x10.
 */
class CommandStageGroupableReorder : public CommandBase {
public:
    CommandStageGroupableReorder(StageGroupable* node, std::uint64_t oldIndex,
                                 std::uint64_t newIndex);

    const char* name() const override;
    const char* icon() const override;
    bool redo() override { return Reorder(mOldIndex, mNewIndex); }
    bool undo() override { return Reorder(mNewIndex, mOldIndex); }
    bool isUndoable() const override { return true; }

private:
    bool Reorder(std::uint64_t from, std::uint64_t to);

    StageGroup* mParent;   // not owned
    StageGroupable* mNode; // not owned
    std::uint64_t mOldIndex;
    std::uint64_t mNewIndex;
};

} // namespace Tarn::Studio::IntegrationUI
