#pragma once

#include <math/vec3.h>

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::Studio::IntegrationUI {

class Item;

/**
 * "Item - Translate": moves an item by an offset (redo) and back (undo). Within a merge session
 * a newer translate of the same item adds its offset to this one (in single precision), so a
 * drag becomes one history entry.
 */
class CommandItemTranslate : public CommandBase {
public:
    CommandItemTranslate(Item* item, const filament::math::float3& offset);

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool merge(CommandBase* newer) override;
    bool isUndoable() const override { return true; }
    MergeTarget mergeTarget() const override { return {mItem}; }
    bool changesNothing() const override { return mOffset == filament::math::float3(0.0f); }

    const filament::math::float3& GetOffset() const { return mOffset; }

private:
    Item* mItem; // not owned
    filament::math::float3 mOffset;
};

} // namespace Tarn::Studio::IntegrationUI
