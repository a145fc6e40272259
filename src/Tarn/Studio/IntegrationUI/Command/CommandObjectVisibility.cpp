/*
 * Hides or shows one document object through Apply, which redo and undo both use. The constructor
 * takes the old state from the object's kHidden bit, and a null object counts as having been
 * visible.
 */
#include "Tarn/Studio/IntegrationUI/Command/CommandObjectVisibility.h"

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandSteps.h"
#include "Tarn/Studio/IntegrationUI/Document/Identifiable.h"

namespace Tarn::Studio::IntegrationUI {

CommandObjectVisibility::CommandObjectVisibility(Identifiable* object, bool hidden)
    : mObject(object), mHidden(hidden),
      mWasHidden(object != nullptr && (object->state & Statable::kHidden) != 0) {}

const char* CommandObjectVisibility::name() const {
    return Localize(mHidden ? "Visibility - Hide" : "Visibility - Show");
}

const char* CommandObjectVisibility::icon() const { return mHidden ? kIconHidden : kIconVisible; }

bool CommandObjectVisibility::Apply(bool hidden) {
    // A null or destroyed object is refused before anything is written, so false means no change
    // was recorded.
    if (mObject == nullptr || IsDestroyed(mObject)) return false;
    mObject->SetHiddenByAuthor(hidden);
    mObject->MarkChanged();
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
