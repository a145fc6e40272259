/*
 * Turns menu choices into file dialogs, option boxes and project-wide operations. A dialog action
 * hands a callback to the shared FileBrowser and returns; the callback later checks the result,
 * converts the UTF-8 path and passes it to a loader, saver, importer or popup. Time passes between
 * request and answer, so callbacks that need the current project fetch it from GlobalContext when
 * they run and do nothing without one. The rest builds the asset filter, renumbers object ids and
 * draws the layer menu that fills the target list for ImportGeoJSON.
 */
#include "Tarn/Studio/IntegrationUI/Shell/FileAction.h"

#include "Tarn/Core/IconNames.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"
#include "Tarn/Studio/IntegrationUI/Cloud/PopupMergeProject.h"
#include "Tarn/Studio/IntegrationUI/Command/AssetEditHelpers.h"
#include "Tarn/Studio/IntegrationUI/Dialogs/ConfirmBoxCopyAssets.h"
#include "Tarn/Studio/IntegrationUI/Dialogs/ConfirmBoxDelegatorExportGeoJSONOptions.h"
#include "Tarn/Studio/IntegrationUI/GlbExport/ConfirmBoxDelegatorG2G.h"
#include "Tarn/Studio/IntegrationUI/Dialogs/ConfirmBoxDelegatorImportOptions.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetTypesByExtension.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/FileBrowser/FileBrowser.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/Dialogs/PopupImportAssetByType.h"
#include "Tarn/Studio/IntegrationUI/Dialogs/PopupOpenSource.h"
#include "Tarn/Studio/IntegrationUI/Dialogs/PopupTakeFileCRS.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandProjectConvertCRS.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Coord/CRS.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/ExportGeoJSONAction.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ImporterGeoJSON.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Loader.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Saver.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/StageImport.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/Widgets/Notifications.h"

#include <imgui.h>

#include <algorithm>
#include <filesystem>

namespace Tarn::Studio::IntegrationUI {

namespace {

using NFD::FileBrowser;

/// Places the request with an empty default folder and the flag set.
void Request(int mode, const char* title, const char* filter, FileBrowser::Callback callback) {
    // The title goes through Localize here, so callers pass the English text; the filter is handed
    // on unchanged.
    FileBrowser::Get().request(mode, std::move(callback), Localize(title), filter);
}

/// The first chosen path of a confirmed single-path dialog, or empty.
std::string FirstChosen(FileBrowser::Result result, const std::vector<const char*>& paths) {
    // A result other than Okay, an empty list and a null first entry all become an empty string,
    // so callers need only one empty() test.
    if (result != FileBrowser::Okay || paths.empty() || paths.front() == nullptr) return {};
    return paths.front();
}

// Going through char8_t makes the standard library read the bytes as UTF-8. A path built from
// plain char is read in the native narrow encoding, which on Windows is usually a code page and
// would garble non-ASCII names.
std::filesystem::path FromUtf8(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

} // namespace

bool OpenProjectFile(const std::string& path) { return OpenProject(path); }

void FileAction::LoadProject() {
    Request(FileBrowser::OpenFile, "Open Project", "tsproj",
            [](FileBrowser::Result result, const auto& paths) {
                const std::string path = FirstChosen(result, paths);
                if (!path.empty()) OpenProjectFile(path);
            });
}

void FileAction::SaveAsProject() {
    Request(FileBrowser::SaveFile, "Save Project As..", "tsproj",
            [](FileBrowser::Result result, const auto& paths) {
                const std::string path = FirstChosen(result, paths);
                // Fetched when the dialog has closed, not when it was requested, because the
                // current project can change in between.
                Project* project = GlobalContext::Instance().GetEditorState();
                if (path.empty() || project == nullptr) return;
                Saver(project).SaveAs(FromUtf8(path));
            });
}

void FileAction::SaveProject() {
    Project* project = GlobalContext::Instance().GetEditorState();
    if (project == nullptr) return;
    // A false result leads on to the Save As dialog. That only places a request, so this function
    // can return before the project is on disk.
    if (!Saver(project).Save()) SaveAsProject();
}

void FileAction::ImportProject() {
    Request(FileBrowser::OpenFile, "Import Project", "tsproj",
            [](FileBrowser::Result result, const auto& paths) {
                const std::string path = FirstChosen(result, paths);
                if (path.empty()) return;
                // A box left from an earlier choice still holds that earlier file in its callback.
                // Removing it first leaves one box, for the file just chosen.
                ConfirmBoxes::Remove(ConfirmBoxId<ConfirmBoxDelegatorImportOptions>());
                OpenConfirmBox<ConfirmBoxDelegatorImportOptions>(
                        0, nullptr, std::string(Localize("Import A Project")),
                        std::string(kIconImportFile),
                        [file = FromUtf8(path)](ConfirmBoxDelegatorImportOptions& box, int closed) {
                            Project* project = GlobalContext::Instance().GetEditorState();
                            if (closed != ConfirmBoxDelegatorBase::Confirmed || project == nullptr)
                                return;
                            // The mode is read from the box only now, so it is the choice as it
                            // stood at confirmation, and the stages go into the project that is
                            // current at that moment.
                            ImportProjectStages(file, project, ResolveMode(box.mode));
                        });
            });
}

void FileAction::MergeProject() {
    Request(FileBrowser::OpenFile, "Merge Project...", "tsproj",
            [](FileBrowser::Result result, const auto& paths) {
                const std::string path = FirstChosen(result, paths);
                if (!path.empty()) OpenMergeProjectPopup(FromUtf8(path));
            });
}

void FileAction::ImportGeoJSON(const std::vector<Identifiable*>& targets) {
    // The GeoJSON submenu calls this in each frame it is open, whether or not a layer was clicked.
    // This return keeps those frames from requesting a dialog.
    if (targets.empty()) return;
    // The layers are copied: the scratch list they came in is reused by later frames.
    Request(FileBrowser::OpenFile, "Import GeoJSON", "geojson",
            [targets](FileBrowser::Result result, const auto& paths) {
                const std::string path = FirstChosen(result, paths);
                if (path.empty()) return;
                GeoJSONImportOptions report;
                const bool read = ImportGeoJSONFile(FromUtf8(path), targets, &report);
                std::string text;
                // A message is built for a failed read as well as for a successful one; the
                // returned level goes to the notification together with the text.
                const int level = ImportGeoJSONMessage(read, report, text);
                PushNotification(level, Localize("Import GeoJSON"), text);
                // Asked after the import, so the items are already in place when the question
                // appears and accepting it does not read the file again.
                if (report.offeredCRS != nullptr) OfferFileCRS(report.offeredCRS);
            });
}

// The box's callback keeps this pointer until the box closes, so the coordinate system must live
// at least that long. It must not be null, because its label or key is read for the box.
void FileAction::OfferFileCRS(const Coord::CRS* crs) {
    ConfirmBoxes::Remove(ConfirmBoxId<PopupTakeFileCRS>());
    OpenConfirmBox<PopupTakeFileCRS>(
            0, nullptr, std::string(Localize("Take The File's Coordinate System")),
            std::string(kIconCoordinateSystem),
            [crs](PopupTakeFileCRS&, int closed) {
                // Checked again at confirmation: a project that was given a coordinate system
                // while the box was open keeps it.
                Project* project = GlobalContext::Instance().GetEditorState();
                if (closed != ConfirmBoxDelegatorBase::Confirmed || project == nullptr ||
                    project->crs.crs != nullptr) {
                    return;
                }
                // The positions were taken as they are, in the file's system: they stay, and the
                // project's origin is that system's zero (undone as one step).
                auto* command = CommandManager::Get().Push<CommandProjectConvertCRS>(
                        CommandAction::Applied, project, nullptr, crs, project->crs.origin,
                        filament::math::double3(0.0), false);
                // This explicit redo carries out the change for the first time, along the same
                // path a later Redo takes. Nothing runs when Push returns null.
                if (command != nullptr) command->redo();
            },
            crs->label.empty() ? crs->key : crs->label);
}

void AssetAction::ImportAsset() {
    Request(FileBrowser::OpenFiles, "Import Assets", AssetImportFilter().c_str(),
            [](FileBrowser::Result result, const std::vector<const char*>& paths) {
                // Several files may come back here, so FirstChosen does not fit: the result is
                // tested directly and null entries are skipped one by one.
                if (result != FileBrowser::Okay) return;
                std::vector<std::filesystem::path> chosen;
                for (const char* path : paths) {
                    if (path != nullptr) chosen.push_back(FromUtf8(path));
                }
                // The project is looked up when the files are handed back, not when they were
                // chosen; without a project they are dropped.
                ImportAssetsOfferingCopy(std::move(chosen), [](const auto& files) {
                    if (Project* project = GlobalContext::Instance().GetEditorState()) {
                        AddAssetFiles(*project, files);
                    }
                });
            });
}

void AssetAction::ImportAssetFolder() {
    Request(FileBrowser::PickFolder, "Import Asset Folder", "",
            [](FileBrowser::Result result, const auto& paths) {
                const std::string folder = FirstChosen(result, paths);
                if (folder.empty()) return;
                // One chooser box at a time: a box left from an earlier folder is replaced.
                ConfirmBoxes::Remove(ConfirmBoxId<PopupImportAssetByType>());
                OpenConfirmBox<PopupImportAssetByType>(
                        0, nullptr, [folder](PopupImportAssetByType& box, int closed) {
                            if (closed != ConfirmBoxDelegatorBase::Confirmed) return;
                            // The files are collected only after confirmation, because the
                            // extensions chosen in the box limit the collection.
                            ImportAssetsOfferingCopy(
                                    CollectAssetFolderFiles(folder, &box.chosenExtensions),
                                    AddAssetFilesToCurrentProject, FromUtf8(folder));
                        });
            });
}

void FileAction::ExportGeoJSON() {
    OpenConfirmBox<ConfirmBoxDelegatorExportGeoJSONOptions>(
            0, nullptr, [](ConfirmBoxDelegatorExportGeoJSONOptions& box, int result) {
                // The result is passed on untested, unlike in the import boxes, so
                // ExportGeoJSONAction has to tell a confirmed box from a dismissed one.
                ExportGeoJSONAction(box, result);
            });
}

void FileAction::Export3DFormat() { OpenConfirmBox<ConfirmBoxDelegatorG2G>(0, nullptr); }

void FileAction::OpenSourceNotice() {
    OpenConfirmBox<PopupOpenSource>(0, nullptr,
                                    std::string(Localize("Open Source Software Notice")),
                                    std::string(kIconOpenSource));
}

const std::string& AssetImportFilter() {
    // Being static, the string outlives the call, so the c_str() pointer that ImportAsset passes
    // on stays valid.
    static std::string filter;
    // Empty means "not built yet". After the first pass the string holds at least the ';', so it
    // is not built again even when the table has no entries.
    if (!filter.empty()) return filter;
    const auto& table = AssetTypesByExtension();
    bool first = true;
    for (const auto& [extension, kind] : table) {
        if (!first) filter += ',';
        filter += extension;
        first = false;
    }
    filter += ';';
    first = true;
    // This start value never decides a separator, because "first" suppresses the one before the
    // first extension.
    std::int32_t previous = 0;
    for (const auto& [extension, kind] : table) {
        // Only neighbours are compared, so the table has to keep extensions of one kind together
        // to get one choice per kind. With glb and gltf of kind 1 and jpg of kind 2, the first
        // loop gives "glb,gltf,jpg" and the whole filter becomes "glb,gltf,jpg;glb,gltf;jpg".
        if (!first) filter += kind == previous ? ',' : ';';
        filter += extension;
        previous = kind;
        first = false;
    }
    return filter;
}

void ResequenceObjectIds() {
    Project* project = GlobalContext::Instance().GetEditorState();
    if (project == nullptr) return;
    // The objects are copied out before an id changes, so the renumbering does not walk
    // objectIndex while SetId runs.
    std::vector<Identifiable*> objects;
    objects.reserve(project->objectIndex.size());
    for (const auto& entry : project->objectIndex) {
        if (entry.value != nullptr) objects.push_back(entry.value);
    }
    // The stable sort keeps objects that share an id in the order in which the index listed them.
    std::stable_sort(
            objects.begin(), objects.end(),
            [](const Identifiable* a, const Identifiable* b) { return a->GetId() < b->GetId(); });
    std::int32_t next = 0;
    // Ids 3, 7 and 12 become 1, 2 and 3, and the counter ends at 3. With distinct positive ids,
    // ascending order means a new id is never larger than the old one, so it cannot collide with
    // an object still waiting for its turn.
    for (Identifiable* object : objects) object->SetId(++next);
    project->idCounter.exchange(next);
}

GeoJSONTargetMenu& GeoJSONTargetMenu::render(const std::vector<Stage*>& stages) {
    for (Stage* stage : stages) {
        if (stage == nullptr) continue;
        // The address serves as the ImGui id, so two stages with the same display name do not
        // share menu state.
        ImGui::PushID(stage);
        if (ImGui::BeginMenu(stage->displayName())) {
            for (Layer* layer : stage->layers) {
                // Accepting one of the three kinds is enough. A stage without such a layer still
                // appears, with an empty submenu.
                if (layer == nullptr ||
                    !(Layer::AcceptsItemKind(layer, 5) || Layer::AcceptsItemKind(layer, 6) ||
                      Layer::AcceptsItemKind(layer, 11)))
                    continue;
                ImGui::PushID(layer);
                if (ImGui::MenuItem(layer->displayName())) {
                    // Neither lastChosen nor the target list is cleared here: a click overwrites
                    // the first and appends to the second, so the caller must supply an empty list
                    // if it wants only this frame's choice.
                    lastChosen = layer;
                    if (targets != nullptr) targets->push_back(layer);
                }
                ImGui::PopID();
            }
            ImGui::EndMenu();
        }
        // PopID has to run even when the submenu is closed, whereas EndMenu may be called only
        // after BeginMenu returned true.
        ImGui::PopID();
    }
    return *this;
}

} // namespace Tarn::Studio::IntegrationUI
