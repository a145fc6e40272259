/*
 * Lists the known file extensions as tick boxes in a two-column table and, on closing, gathers
 * those still ticked into a set for the callback.
 */
#include "Tarn/Studio/IntegrationUI/Dialogs/PopupImportAssetByType.h"

#include "Tarn/Studio/IntegrationUI/Document/AssetTypesByExtension.h"
#include "Tarn/Studio/Command/Localize.h"

#include <imgui.h>

#include <cstdio>

namespace Tarn::Studio::IntegrationUI {

PopupImportAssetByType::PopupImportAssetByType(Callback callback) : mCallback(std::move(callback)) {
    for (const auto& [extension, type] : AssetTypesByExtension())
        extensions.emplace_back(extension, true);
}

const char* PopupImportAssetByType::title() { return Localize("Import Asset(s)"); }

void PopupImportAssetByType::onRender() {
    // EndTable() may be called only when BeginTable() returned true, hence the early return.
    if (!ImGui::BeginTable("##extensions", 2, ImGuiTableFlags_NoSavedSettings)) return;
    for (auto& [extension, ticked] : extensions) {
        ImGui::TableNextColumn();
        char label[64];
        std::snprintf(label, sizeof label, "*.%s", extension.c_str());
        ImGui::Checkbox(label, &ticked);
    }
    ImGui::EndTable();
}

void PopupImportAssetByType::onClose(int result) {
    // Starts from an empty set, so closing the box again does not keep extensions unticked since.
    chosenExtensions.clear();
    for (const auto& [extension, ticked] : extensions) {
        if (ticked) chosenExtensions.insert(extension);
    }
    if (mCallback) mCallback(*this, result);
}

} // namespace Tarn::Studio::IntegrationUI
