#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandObjectFieldEdit.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandObjectFieldEditMultiple.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * How the inspectors turn a widget's edit into an undoable change. After the widget has drawn
 * its item, `TrackFieldSession` opens a merge session when the item was taken this frame;
 * `EditField` then records the edit; `EndFieldSession` closes the session when the item was
 * left this frame, edited or not, so no session stays open. One interaction with a field is
 * thus one history entry. Main thread, inside the editor frame.
 */
void TrackFieldSession();
void EndFieldSession();

/**
 * For widgets whose edits are not one ImGui item (a colour picker in a popup): the first change
 * of a field opens a merge session owned by that field, and the session closes in the first
 * frame the left mouse button is up, so one press-drag-release is one history entry.
 */
void BeginHeldSession(const void* field);
void EndHeldSessionOnRelease(const void* field);

/**
 * Records the field's new value as a `CommandObjectFieldEdit` and applies it at once; nothing
 * when the value equals the field. Returns whether a change was recorded.
 */
template <class T> bool EditField(Statable* object, T* field, const T& value,
                                  std::uint32_t changeFlags, const char* key) {
    if (object == nullptr || field == nullptr || *field == value) return false;
    auto* command = CommandManager::Get().Push<CommandObjectFieldEdit<T>>(
            CommandAction::Applied, object, field, *field, value, changeFlags, key);
    if (command == nullptr) return false;
    command->redo();
    return true;
}

/**
 * The multi-selection form of EditField: the field (member) of every object gets next(its
 * value); with onlyDiffering only the objects whose value changes are written, else every
 * object is (and has its change flags raised). One `CommandObjectFieldEditMultiple`, applied at
 * once; nothing when no object is written. Returns whether a change was recorded.
 */
template <class Object, class T, class Next>
bool EditFieldOfManyWith(const std::vector<Object*>& objects, T Object::*member, Next&& next,
                         bool onlyDiffering, std::uint32_t changeFlags, const char* key) {
    using Command = CommandObjectFieldEditMultiple<T>;
    std::vector<typename Command::Change> changes;
    for (Object* object : objects) {
        T* field = &(object->*member);
        T after = next(static_cast<const T&>(*field));
        if (onlyDiffering && *field == after) continue;
        changes.push_back({object, field, *field, std::move(after)});
    }
    if (changes.empty()) return false;
    auto* command = CommandManager::Get().Push<Command>(CommandAction::Applied, std::move(changes),
                                                        changeFlags, key);
    if (command == nullptr) return false;
    command->redo();
    return true;
}

/// EditFieldOfManyWith writing the one value.
template <class Object, class T>
bool EditFieldOfMany(const std::vector<Object*>& objects, T Object::*member, const T& value,
                     bool onlyDiffering, std::uint32_t changeFlags, const char* key) {
    return EditFieldOfManyWith(
            objects, member, [&value](const T&) { return value; }, onlyDiffering, changeFlags, key);
}

/// TrackFieldSession, EditField when edited, EndFieldSession: the usual sequence after a
/// field widget that edited a copy of the value.
template <class T> bool CommitField(Statable* object, T* field, const T& value, bool edited,
                                    std::uint32_t changeFlags, const char* key) {
    TrackFieldSession();
    const bool changed = edited && EditField(object, field, value, changeFlags, key);
    EndFieldSession();
    return changed;
}

/// EditField inside a held session (see BeginHeldSession).
template <class T> bool CommitHeldField(Statable* object, T* field, const T& value, bool edited,
                                        std::uint32_t changeFlags, const char* key) {
    bool changed = false;
    if (edited && !(*field == value)) {
        BeginHeldSession(field);
        changed = EditField(object, field, value, changeFlags, key);
    }
    EndHeldSessionOnRelease(field);
    return changed;
}

} // namespace Tarn::Studio::IntegrationUI
