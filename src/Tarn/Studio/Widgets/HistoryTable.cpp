#include "Tarn/Studio/Widgets/HistoryTable.h"

#include "Tarn/Studio/Command/CommandHistory.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Command/CommandRedo.h"
#include "Tarn/Studio/Command/CommandUndo.h"

#include <imgui.h>

#include <cstring>

namespace Tarn::Studio {

namespace {

// Appends as much of `text` as fits before `end - 1`, never splitting a UTF-8 sequence.
// Returns the new write position, or null when the text had to be cut.
char* AppendWhole(char* at, char* end, const char* text) {
    const std::size_t room = static_cast<std::size_t>(end - at) - 1;
    const std::size_t length = std::strlen(text);
    if (length <= room) {
        std::memcpy(at, text, length);
        return at + length;
    }
    std::size_t cut = room;
    // Step back over continuation bytes (10xxxxxx) to the start of the cut character.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    std::memcpy(at, text, cut);
    at[cut] = '\0';
    return nullptr;
}

} // namespace

HistoryTable::HistoryTable(CommandHistory* history, CommandManager* requests)
    : mHistory(history), mRequests(requests) {}

void HistoryTable::FormatRow(std::span<char> out, const char* icon, const char* name) {
    if (out.empty()) {
        return;
    }
    char* at = out.data();
    char* const end = out.data() + out.size();
    for (const char* part :
         {"  ", icon != nullptr ? icon : "", "  ", name != nullptr ? name : ""}) {
        at = AppendWhole(at, end, part);
        if (at == nullptr) {
            return;
        }
    }
    *at = '\0';
}

void HistoryTable::render() {
    if (mHistory == nullptr || mHistory->Empty()) {
        return;
    }
    CommandManager& requests = mRequests != nullptr ? *mRequests : CommandManager::Get();
    const std::int32_t current = mHistory->CurrentIndex();
    const ImVec4 disabled = ImGui::GetStyle().Colors[ImGuiCol_TextDisabled];

    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.0f, 0.5f));
    char row[kRowTextSize];
    const std::int32_t count = mHistory->Size();
    for (std::int32_t i = 0; i < count; ++i) {
        CommandBase* command = mHistory->CommandAt(i);
        FormatRow(row, command->icon(), command->name());
        // The command's address keeps a row's identity while entries come and go.
        ImGui::PushID(command);
        const bool undone = i > current;
        if (undone) {
            ImGui::PushStyleColor(ImGuiCol_Text, disabled);
        }
        const bool clicked = ImGui::Selectable(row, i == current, 0, ImVec2(0.0f, 32.0f));
        if (undone) {
            ImGui::PopStyleColor();
        }
        ImGui::PopID();
        if (!clicked) {
            continue;
        }
        if (undone) {
            requests.Push<CommandRedo>(CommandAction::Redo, i);
        } else if (i < current) {
            requests.Push<CommandUndo>(CommandAction::Redo, i);
        }
    }
    ImGui::PopStyleVar();
}

} // namespace Tarn::Studio
