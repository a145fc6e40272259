#pragma once

#include "Tarn/Studio/Command/CommandBase.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandSteps.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * Base of the commands that put an object into a list of the document or take it out: items,
 * layers, stages and groups, assets. `Remove` = 0 inserts on redo and takes out on undo,
 * `Remove` = 1 the other way round; the subclass gives the two steps.
 *
 * The command holds the object while it is out of the document: when the command is disposed
 * (dropped by the history, by its batch or by a reset) with the object still out, nothing can
 * bring it back, and the object is destroyed through its project.
 */
template <int Remove> class CommandAddOrRemoveBase : public CommandBase {
public:
    bool redo() override { return Run(Remove == 0); }
    bool undo() override { return Run(Remove != 0); }
    bool isUndoable() const override { return true; }
    void dispose(CommandPool& pool) override {
        ReleaseHeldOnDispose(*this, mHeld, mOut);
        CommandBase::dispose(pool);
    }

protected:
    explicit CommandAddOrRemoveBase(Identifiable* object) : mHeld(object) {}

    /// Puts the object into its list; false when nothing could be done.
    virtual bool Insert() = 0;
    /// Takes the object out of its list; false when nothing could be done.
    virtual bool Take() = 0;

    HeldObject mHeld;

private:
    bool Run(bool insert) {
        if (!(insert ? Insert() : Take())) return false;
        mOut = !insert;
        return true;
    }

    bool mOut = false; // the last run took the object out
};

} // namespace Tarn::Studio::IntegrationUI
