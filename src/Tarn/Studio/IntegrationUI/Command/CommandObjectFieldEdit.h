#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <utility>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Command/CommandBase.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandSteps.h"
#include "Tarn/Studio/IntegrationUI/Document/Statable.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * An edit of one field of a document object made in an inspector: redo writes the value after,
 * undo the value before; each also raises the field's change flags on the object and records a
 * content change, so the object's update applies it and the document counts as changed.
 *
 * The history text is the localized key given at construction (a static text). Inside a merge
 * session a newer edit of the same field hands over its value after, so a field typed into or
 * dragged once is one history entry. The two values live outside the pool slot, so any value
 * type fits.
 */
template <class T> class CommandObjectFieldEdit : public CommandBase {
public:
    CommandObjectFieldEdit(Statable* object, T* field, T before, T after, std::uint32_t changeFlags,
                           const char* key)
        : mObject(object), mField(field),
          mValues(std::make_unique<Values>(Values{std::move(before), std::move(after)})),
          mChangeFlags(changeFlags), mKey(key) {}

    const char* name() const override { return Localize(mKey); }
    const char* icon() const override { return kIconFieldEdit; }
    bool redo() override { return Write(mValues->after); }
    bool undo() override { return Write(mValues->before); }
    bool merge(CommandBase* newer) override {
        auto* other = SameKind<CommandObjectFieldEdit>(newer);
        if (other == nullptr || other->mField != mField) return false;
        mValues->after = other->mValues->after;
        return true;
    }
    bool isUndoable() const override { return true; }
    MergeTarget mergeTarget() const override { return {mObject}; }
    bool changesNothing() const override {
        if constexpr (std::equality_comparable<T>) {
            return mValues->before == mValues->after;
        } else {
            return false;
        }
    }

    const T& GetBefore() const { return mValues->before; }
    const T& GetAfter() const { return mValues->after; }

private:
    bool Write(const T& value) {
        if (mObject == nullptr || IsDestroyed(mObject)) return false;
        *mField = value;
        if (mChangeFlags != 0) mObject->pending |= mChangeFlags;
        mObject->MarkChanged();
        return true;
    }

    Statable* mObject; // not owned
    T* mField;         // a field of mObject
    struct Values {
        T before;
        T after;
    };
    std::unique_ptr<Values> mValues;
    std::uint32_t mChangeFlags;
    const char* mKey; // static text
};

} // namespace Tarn::Studio::IntegrationUI
