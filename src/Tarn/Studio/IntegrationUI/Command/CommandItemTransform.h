#pragma once

#include <math/mat4.h>

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::Studio::IntegrationUI {

class Item;

/**
 * "Item - Transform": sets an item's transform to the matrix after (redo) or before (undo).
 * Within a merge session a newer transform of the same item hands over its matrix after; the
 * matrix before stays the one from the start of the session.
 */
class CommandItemTransform : public CommandBase {
public:
    CommandItemTransform(Item* item, const filament::math::mat4& before,
                         const filament::math::mat4& after);

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool merge(CommandBase* newer) override;
    bool isUndoable() const override { return true; }
    MergeTarget mergeTarget() const override { return {mItem}; }
    bool changesNothing() const override { return mBefore == mAfter; }

    const filament::math::mat4& GetBefore() const { return mBefore; }
    const filament::math::mat4& GetAfter() const { return mAfter; }

private:
    Item* mItem; // not owned
    filament::math::mat4 mBefore;
    filament::math::mat4 mAfter;
};

} // namespace Tarn::Studio::IntegrationUI
