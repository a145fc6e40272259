/*
 * Draws the inspector of an asset and starts the actions on its file. The Modify button opens a
 * file dialog whose callback sets the new path, while Refresh reads the current file again at
 * once. The state is refreshed after the buttons and before the warning is decided, so the warning
 * reflects the state of this frame.
 */
#include "Tarn/Studio/IntegrationUI/Editable/EditableAsset.h"

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableScope.h"
#include "Tarn/Studio/IntegrationUI/FileBrowser/FileBrowser.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/ItemKindNames.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"
#include "Tarn/Studio/Command/Localize.h"

#include <imgui.h>

#include <cfloat>
#include <cstdio>
#include <filesystem>
#include <string>

namespace Tarn::Studio::IntegrationUI {

namespace {

/// The file-dialog filter of an asset: its path's extension, else its name's, else none.
std::string ExtensionFilter(const Asset& asset) {
    // The standard library returns the extension with its dot, and the last line cuts it off:
    // "a/b.png" gives ".png" and then "png". The empty case is handled apart because substr(1) on
    // an empty string throws.
    std::string extension = asset.path.extension().string();
    if (extension.empty()) extension = std::filesystem::path(asset.GetName()).extension().string();
    return extension.empty() ? std::string() : extension.substr(1);
}

void RequestModify(Asset* asset) {
    const std::string filter = ExtensionFilter(*asset);
    NFD::FileBrowser::Get().request(
            NFD::FileBrowser::OpenFile,
            [asset](NFD::FileBrowser::Result result, const std::vector<const char*>& paths) {
                // A cancelled or failed dialog and an empty result all leave the asset as it is.
                if (result != NFD::FileBrowser::Okay || paths.empty() || paths[0] == nullptr)
                    return;
                // The callback holds a plain pointer, and the asset may be gone by the time the
                // dialog is answered. This test has to precede any use of it.
                if (!ReferenceInfo::IsAlive(asset)) return;
                asset->SetPath(std::filesystem::u8path(paths[0]), true);
            },
            Localize("Modify Filepath"), filter.empty() ? nullptr : filter.c_str());
}

/// Reads the file again: a changed, non-zero checksum is stored and a loaded asset reloads.
void Refresh(Asset* asset) {
    // The request bit must be set before GetChecksum, which is called for its effect; its result
    // is not used.
    asset->pending |= Asset::kPendingRefresh;
    asset->GetChecksum();
    asset->MarkChanged();
}

} // namespace

void EditableAsset::render(TypeBase* object, bool) {
    auto* asset = dynamic_cast<Asset*>(object);
    if (asset == nullptr) return;
    target = asset;
    EditableScope scope(asset);
    if (CollapsingHeaderLocalized("Asset", true)) RenderIdentityHeader(asset, true);
    if (CollapsingHeaderLocalized("Information", true)) {
        ImGui::LabelText(LocalizedLabel("Type"), "%s",
                         KindName(AssetTypeNames(), asset->assetType));
    }
    if (CollapsingHeaderLocalized("File", true)) {
        // No horizontal spacing makes the two buttons and the path read as one row. The matching
        // pop follows the path input.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing,
                            ImVec2(0.0f, ImGui::GetStyle().ItemSpacing.y));
        char label[64];
        // ImGui derives the id only from the part after "###", so the buttons keep their identity
        // when the translated text changes. The buffer holds 63 characters, and longer text would
        // lose the end of that id.
        std::snprintf(label, sizeof label, "%s###button.modify", Localize(kIconFolderOpen));
        if (ImGui::Button(label)) RequestModify(asset);
        ImGui::SameLine();
        std::snprintf(label, sizeof label, "%s###button.refresh", Localize(kIconRefresh));
        if (ImGui::Button(label)) Refresh(asset);
        ImGui::SameLine();
        // The path as this platform writes it, relative to the project folder.
        std::string path = Asset::GetRelativePath(*asset, {}).string();
        ImGui::SetNextItemWidth(-FLT_MIN);
        // ImGui expects the buffer size with the terminating zero, hence the added one. The
        // read-only flag still allows selecting and copying the path.
        ImGui::InputText("##input.filepath", path.data(), path.size() + 1,
                         ImGuiInputTextFlags_ReadOnly);
        ImGui::PopStyleVar();
        asset->RefreshState();
        if ((asset->GetState() & Asset::kUnusableMask) != 0)
            WarningTag(Localize("Unable to load file"));
        ImGui::LabelText(LocalizedLabel("Hash"), "%u", asset->checksum);
    }
    RenderAppendices(asset);
}

} // namespace Tarn::Studio::IntegrationUI
