#pragma once

#include <cstdint>
#include <vector>

#include "Tarn/Studio/Command/CommandBase.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandSteps.h"

namespace Tarn::Studio::IntegrationUI {

class StageGroup;
class StageGroupable;

/**
 * "Ungroup": dissolves a stage group. Redo takes the group out of its parent, appends the
 * group's children (in order) at the end of the parent's children, not at the group's place,
 * and hides the group; undo takes the children back out of the parent, gives them back to the
 * group and puts the group at its old position again. Parent and group get 0x10. A group still
 * dissolved when the command is disposed is destroyed (it lists no children then).
 */
class CommandStageGroupUngroup : public CommandBase {
public:
    explicit CommandStageGroupUngroup(StageGroup* group);

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isUndoable() const override { return true; }
    void dispose(CommandPool& pool) override;

private:
    /// Every object the command touches still exists.
    bool CanRun() const;

    StageGroup* mGroup;  // not owned: the project owns it
    StageGroup* mParent; // not owned
    std::uint64_t mIndex = kUnknownIndex;
    std::vector<StageGroupable*> mChildren; // the group's children at construction
    HeldObject mHeld;
    bool mOut = false;
};

} // namespace Tarn::Studio::IntegrationUI
