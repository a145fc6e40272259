#include "Tarn/Studio/IntegrationUI/App/ProjectIO/ExportGeoJSONAction.h"

#include <filesystem>
#include <string_view>

#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"
#include "Tarn/Studio/IntegrationUI/Dialogs/ConfirmBoxDelegatorExportGeoJSONOptions.h"
#include "Tarn/Studio/IntegrationUI/FileBrowser/FileBrowser.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ExporterGeoJSON.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

std::filesystem::path PathOf(const char* utf8) {
    const std::string_view text(utf8);
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

} // namespace

void ExportGeoJSONAction(ConfirmBoxDelegatorExportGeoJSONOptions& dialog, int result) {
    if (result != ConfirmBoxDelegatorBase::Confirmed) {
        return;
    }
    NFD::FileBrowser& browser = NFD::FileBrowser::Get();
    if (dialog.options.allStages) {
        browser.request(
                NFD::FileBrowser::PickFolder,
                [options = dialog.options](NFD::FileBrowser::Result answer,
                                           const std::vector<const char*>& paths) {
                    if (answer == NFD::FileBrowser::Okay && !paths.empty() &&
                        paths.front() != nullptr) {
                        ExportStagesToFolder(options, PathOf(paths.front()));
                    }
                },
                Localize("Export all stages to folder as GeoJSON"), nullptr);
        return;
    }
    browser.request(
            NFD::FileBrowser::SaveFile,
            [options = dialog.options](NFD::FileBrowser::Result answer,
                                       const std::vector<const char*>& paths) {
                if (answer == NFD::FileBrowser::Okay && !paths.empty() &&
                    paths.front() != nullptr && !options.lists.empty()) {
                    ExportGeoJSONToFile(PathOf(paths.front()), options.lists.front(), options);
                }
            },
            Localize("Export a stage as GeoJSON"), "geojson");
}

} // namespace Tarn::Studio::IntegrationUI
