#pragma once

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::Studio::IntegrationUI {

class Identifiable;

/**
 * "Visibility - Hide" or "Visibility - Show": the author hides or shows one stage group, stage,
 * layer or item. Redo gives the object the new state, undo the old one, both as the author's
 * own (`Statable::SetHiddenByAuthor`): a hidden object stays in the document and is saved
 * hidden. A change that leaves the object as it was is dropped from the history.
 */
class CommandObjectVisibility : public CommandBase {
public:
    /// The object's visibility before is read now: build the command before changing anything.
    CommandObjectVisibility(Identifiable* object, bool hidden);

    const char* name() const override;
    const char* icon() const override;
    bool redo() override { return Apply(mHidden); }
    bool undo() override { return Apply(mWasHidden); }
    bool isUndoable() const override { return true; }
    bool changesNothing() const override { return mHidden == mWasHidden; }

private:
    bool Apply(bool hidden);

    Identifiable* mObject; // not owned
    bool mHidden;
    bool mWasHidden;
};

} // namespace Tarn::Studio::IntegrationUI
