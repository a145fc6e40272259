#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Command/CommandBase.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandSteps.h"
#include "Tarn/Studio/IntegrationUI/Document/Statable.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * One edit of the same field in several document objects, made in a multi-selection inspector:
 * redo writes every value after, undo every value before (last object first); each write also
 * raises the field's change flags on its object and records a content change. An object whose
 * value does not change is still written, so its change flags are raised.
 *
 * Inside a merge session a newer edit of the same fields of the same objects hands over its
 * values after, so typing into a field once is one history entry however many objects it
 * writes. The history text is the localized key (a static text). Objects destroyed since are
 * skipped.
 */
template <class T> class CommandObjectFieldEditMultiple : public CommandBase {
public:
    struct Change {
        Statable* object; // not owned
        T* field;         // a field of object
        T before;
        T after;
    };

    CommandObjectFieldEditMultiple(std::vector<Change> changes, std::uint32_t changeFlags,
                                   const char* key)
        : mChanges(std::make_unique<std::vector<Change>>(std::move(changes))),
          mChangeFlags(changeFlags), mKey(key) {}

    const char* name() const override { return Localize(mKey); }
    const char* icon() const override { return kIconFieldEdit; }
    bool redo() override {
        for (Change& change : *mChanges) Write(change, change.after);
        return true;
    }
    bool undo() override {
        for (auto it = mChanges->rbegin(); it != mChanges->rend(); ++it) Write(*it, it->before);
        return true;
    }
    bool merge(CommandBase* newer) override {
        auto* other = SameKind<CommandObjectFieldEditMultiple>(newer);
        if (other == nullptr || other->mChanges->size() != mChanges->size()) return false;
        for (std::size_t i = 0; i < mChanges->size(); ++i) {
            if ((*mChanges)[i].field != (*other->mChanges)[i].field) return false;
        }
        for (std::size_t i = 0; i < mChanges->size(); ++i) {
            (*mChanges)[i].after = (*other->mChanges)[i].after;
        }
        return true;
    }
    bool isUndoable() const override { return true; }
    bool changesNothing() const override {
        if constexpr (std::equality_comparable<T>) {
            return std::all_of(mChanges->begin(), mChanges->end(),
                               [](const Change& change) { return change.before == change.after; });
        } else {
            return false;
        }
    }

    const std::vector<Change>& Changes() const { return *mChanges; }

private:
    void Write(Change& change, const T& value) {
        if (change.object == nullptr || IsDestroyed(change.object)) return;
        *change.field = value;
        if (mChangeFlags != 0) change.object->pending |= mChangeFlags;
        change.object->MarkChanged();
    }

    std::unique_ptr<std::vector<Change>> mChanges; // outside the pool slot
    std::uint32_t mChangeFlags;
    const char* mKey; // static text
};

} // namespace Tarn::Studio::IntegrationUI
