#pragma once

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Command/CommandBase.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandSteps.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemAssetable.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::Studio::IntegrationUI {

class Asset;

/**
 * "Item - Asset": points an asset item at another asset (after, on redo) or back at the one it
 * showed (before, on undo). Each write takes the asset's liveness record and forces a report at
 * the item's next poll, so the item reloads its content at its next update; an asset destroyed
 * in the meantime is written as none.
 */
class CommandItemAssetChange : public CommandBase {
public:
    CommandItemAssetChange(ItemAssetable* item, Asset* before, Asset* after)
        : mItem(item), mBefore(before), mAfter(after) {}

    const char* name() const override { return Localize("Item - Asset"); }
    const char* icon() const override { return kIconFieldEdit; }
    bool redo() override { return Write(mAfter); }
    bool undo() override { return Write(mBefore); }
    bool isUndoable() const override { return true; }
    MergeTarget mergeTarget() const override { return {mItem}; }

private:
    bool Write(Asset* asset) {
        if (mItem == nullptr || IsDestroyed(mItem)) return false;
        mItem->assetReference.Set(asset != nullptr && !IsDestroyed(asset) ? asset : nullptr);
        mItem->RequestVisit();
        mItem->MarkChanged();
        return true;
    }

    ItemAssetable* mItem; // not owned
    Asset* mBefore;       // not owned
    Asset* mAfter;        // not owned
};

} // namespace Tarn::Studio::IntegrationUI
