/*
 * Offers the machines of a second project for import and hands the choice to ImportSelectedFSMs.
 * The constructor makes an entry, ticked at first, for each non-null machine, onRender lets the
 * user change the ticks in place, and onClose passes them on along with the source. The entries
 * point at the source's machines, so they are not to be used once onClose has given the source
 * away.
 */
#include "Tarn/VisualFSM/Editor/PopupImportFSM.h"

#include <cstdio>
#include <utility>

#include <imgui.h>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Core/NextScratchBuffer.h"
#include "Tarn/VisualFSM/FSM.h"
#include "Tarn/VisualFSM/FSMProject.h"

namespace Tarn::VisualFSM {

PopupImportFSM::PopupImportFSM(FSMProject* target_, FSMProject* source_)
    : target(target_), source(source_) {
    if (!source) return;
    for (const auto& [key, machine] : source->fsmsByUuid) {
        if (machine) entries.push_back(ImportEntry{machine, target, true});
    }
}

// Frees the source only if onClose never ran, since the exchange there leaves null behind.
PopupImportFSM::~PopupImportFSM() { delete source; }

void PopupImportFSM::onRender() {
    const ImGuiStyle& style = ImGui::GetStyle();
    float height = 8.0f * ImGui::GetFrameHeight() + 7.0f * style.ItemSpacing.y;
    ImGui::BeginChild("##scroll", ImVec2(width(), height), false, ImGuiWindowFlags_NoBackground);
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        ImportEntry& entry = entries[static_cast<std::size_t>(i)];
        ImGui::PushID(i);
        if (!entry.import)
            ImGui::PushStyleColor(ImGuiCol_Text, style.Colors[ImGuiCol_TextDisabled]);
        char* label = NextScratchBuffer();
        // ImGui takes the id from "###" onward, so the rows share one; PushID(i) tells them apart,
        // even when two machines have equal names.
        std::snprintf(label, kScratchBufferSize, "%s###%s", entry.source->name.c_str(), "checkbox");
        bool wasTicked = entry.import;
        ImGui::Checkbox(label, &entry.import);
        // Checkbox may have just flipped entry.import, so the pop follows the value from before
        // the call, the one the push went by.
        if (!wasTicked) ImGui::PopStyleColor();
        ImGui::PopID();
    }
    ImGui::EndChild();
}

void PopupImportFSM::onClose(int result) {
    // The import commits (or drops) the choice and deletes the source project.
    ImportSelectedFSMs(result, entries, target, std::exchange(source, nullptr));
}

const char* PopupImportFSM::title() { return Studio::Localize("Import FSM"); }

const char* PopupImportFSM::icon() { return kIconImport; }

} // namespace Tarn::VisualFSM
