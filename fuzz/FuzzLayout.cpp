// The layout file as start-up reads it: Dear ImGui's own settings and the editor's dock section
// ([TessaryDock]) through the settings handler, then the dock trees as the first frame takes them
// in (restored, laid out in every region, pruned and written again).

#include "FuzzSupport.h"

#include "Tarn/Studio/IntegrationUI/Docking/DockLayout.h"
#include "Tarn/Studio/IntegrationUI/Docking/DockModel.h"

#include <imgui.h>

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TarnFuzz::Quiet();
    static ImGuiContext* context = [] {
        ImGuiContext* made = ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        Tarn::Studio::IntegrationUI::DockLayout::Get().registerSettingsHandler(made);
        return made;
    }();
    ImGui::SetCurrentContext(context);
    // As the editor hands it over: the file's text, ended by a NUL (an empty text is measured).
    const std::string text(reinterpret_cast<const char*>(data), size);
    ImGui::LoadIniSettingsFromMemory(text.c_str(), text.size());
    std::size_t written = 0;
    ImGui::SaveIniSettingsToMemory(&written);

    // The dock section's lines as the model reads them.
    using Tarn::Studio::IntegrationUI::DockModel;
    DockModel model;
    model.restore(text);
    for (int region = 0; region < DockModel::kRegions; ++region) {
        std::vector<DockModel::LeafArea> leaves;
        model.layout(region, {0, 0, 1280, 800}, leaves);
    }
    model.prune([](const std::string& key) { return key.size() % 2 == 0; });
    model.serialise();
    return 0;
}
