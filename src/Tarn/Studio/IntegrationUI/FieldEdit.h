#pragma once

#include <cstdint>

#include "Tarn/Studio/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandObjectFieldEdit.h"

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
 * Records the field's new value as a `CommandObjectFieldEdit` and applies it at once; nothing
 * when the value equals the field. Returns whether a change was recorded.
 */
template <class T>
bool EditField(Statable* object, T* field, const T& value, std::uint32_t changeFlags,
               const char* key) {
    if (object == nullptr || field == nullptr || *field == value) return false;
    auto* command = CommandManager::Get().Push<CommandObjectFieldEdit<T>>(
            CommandAction::Applied, object, field, *field, value, changeFlags, key);
    if (command == nullptr) return false;
    command->redo();
    return true;
}

/// TrackFieldSession, EditField when edited, EndFieldSession: the usual sequence after a
/// field widget that edited a copy of the value.
template <class T>
bool CommitField(Statable* object, T* field, const T& value, bool edited,
                 std::uint32_t changeFlags, const char* key) {
    TrackFieldSession();
    const bool changed = edited && EditField(object, field, value, changeFlags, key);
    EndFieldSession();
    return changed;
}

} // namespace Tarn::Studio::IntegrationUI
