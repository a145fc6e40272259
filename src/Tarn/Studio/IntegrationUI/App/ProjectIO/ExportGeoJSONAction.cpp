/*
 * Runs the GeoJSON export once the options dialog has closed, either for all stages into a folder
 * or for one layer list into a file. The work is split in two: the action itself asks the file
 * browser for a path, and the callback given to that request does the export and reports how it
 * ended. Nothing is written before the callback has an Okay answer with a path.
 */
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/ExportGeoJSONAction.h"

#include <filesystem>
#include <string_view>

#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"
#include "Tarn/Studio/IntegrationUI/Dialogs/ConfirmBoxDelegatorExportGeoJSONOptions.h"
#include "Tarn/Studio/IntegrationUI/Dialogs/ExportNotice.h"
#include "Tarn/Studio/IntegrationUI/FileBrowser/FileBrowser.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ExporterGeoJSON.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

// Goes through char8_t so that the path is decoded as UTF-8 instead of the platform's narrow
// encoding. The text must not be null, which is why both callbacks test the first path before
// calling this.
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
        // The callback holds its own copy of the options, so it needs no reference to the dialog
        // when the answer arrives.
        browser.request(
                NFD::FileBrowser::PickFolder,
                [options = dialog.options](NFD::FileBrowser::Result answer,
                                           const std::vector<const char*>& paths) {
                    if (answer == NFD::FileBrowser::Okay && !paths.empty() &&
                        paths.front() != nullptr) {
                        std::vector<std::filesystem::path> written;
                        // The outcome is judged by the files collected in the list; the text
                        // passed along below explains an empty one.
                        ExportStagesToFolder(options, PathOf(paths.front()), &written);
                        NotifyExportEnd(written, Localize("No stage with layers to export was "
                                                          "written (the Message window says "
                                                          "why)."));
                    }
                },
                Localize("Export all stages to folder as GeoJSON"), nullptr);
        return;
    }
    browser.request(
            NFD::FileBrowser::SaveFile,
            [options = dialog.options](NFD::FileBrowser::Result answer,
                                       const std::vector<const char*>& paths) {
                if (answer != NFD::FileBrowser::Okay || paths.empty() || paths.front() == nullptr)
                    return;
                // Calling front() on an empty vector is undefined, so this test has to come before
                // the export below.
                if (options.lists.empty()) {
                    NotifyExportEnd({}, Localize("Nothing was chosen to export."));
                    return;
                }
                // Kept as picked for the exporter; the notice changes a copy, so "hall.json" is
                // reported as "hall.geojson".
                const std::filesystem::path path = PathOf(paths.front());
                if (ExportGeoJSONToFile(path, options.lists.front(), options)) {
                    // The exporter writes the name with the extension ".geojson".
                    NotifyExportEnd({std::filesystem::path(path).replace_extension(".geojson")},
                                    {});
                } else {
                    NotifyExportEnd({}, Localize("The GeoJSON file could not be written (the "
                                                 "Message window says why)."));
                }
            },
            Localize("Export a stage as GeoJSON"), "geojson");
}

} // namespace Tarn::Studio::IntegrationUI
