#pragma once

#include <string>
#include <vector>

namespace Tarn::Coord {
struct CRS;
}

namespace Tarn::Studio::IntegrationUI {

class Identifiable;
class Stage;

/**
 * The actions behind the File menu and its shortcuts. An action never blocks: it places the
 * single pending file-dialog request (NFD::FileBrowser) and returns; the dialog runs later in the
 * frame and hands its result to the callback stored with the request. Results other than
 * "chosen" change nothing.
 */
struct FileAction {
    /// "Open Project" (filter "tsproj"): opens the chosen file.
    static void LoadProject();
    /// "Save Project As.." (filter "tsproj"): saves the current project under the chosen path.
    static void SaveAsProject();
    /// Saves the current project to its file; without a file (or when writing fails) offers
    /// SaveAsProject.
    static void SaveProject();
    /// "Import Project" (filter "tsproj"): the import options box for the chosen file.
    static void ImportProject();
    /// "Merge Project..." (filter "tsproj"): merges another copy of the open project, chosen as a
    /// file, with it in the Merge window (from the base kept beside either).
    static void MergeProject();
    /// "Import GeoJSON" (filter "geojson") into the target layers; nothing without a target.
    static void ImportGeoJSON(const std::vector<Identifiable*>& targets);
    /// After an import into a project without a system of a file naming its projected one: the
    /// box offering to take that system as the project's (an undoable change; the positions
    /// stay, the origin becomes the system's zero).
    static void OfferFileCRS(const Coord::CRS* crs);
    /// File > Export > GeoJSON: the export options box; on confirmation it asks for the file or
    /// folder and writes GeoJSON there.
    static void ExportGeoJSON();
    /// File > Export > 3D Format: the box that exports a stage as a GLB file.
    static void Export3DFormat();
    /// Title > Open Source Software Notice.
    static void OpenSourceNotice();
};

/// The actions behind the Asset menu and its shortcuts.
struct AssetAction {
    /// "Import Assets": the chosen files become assets of the current project, one history entry.
    static void ImportAsset();
    /// "Import Asset Folder": the kind chooser for the chosen folder.
    static void ImportAssetFolder();
};

/// Opens a project file (UTF-8 path) as the current project; false, keeping the current project,
/// when it cannot be read or built.
bool OpenProjectFile(const std::string& path);

/// The asset import filter: first a choice of every asset extension, then one choice per run of
/// extensions of the same kind ("glb,gltf,obj,dxf;jpg,jpeg,png;..."). Built once.
const std::string& AssetImportFilter();

/// Gives the objects of the current project the ids 1 ... n in the order of their present ids;
/// the next new object gets n + 1. Not a command.
void ResequenceObjectIds();

/// The stage -> layer choice of File > Import > GeoJSON: layers that take geometry, POIs or
/// annotations, under their stage. The chosen layers are appended to the targets.
struct GeoJSONTargetMenu {
    std::vector<Identifiable*>* targets = nullptr;
    Identifiable* lastChosen = nullptr;

    GeoJSONTargetMenu& render(const std::vector<Stage*>& stages);
};

} // namespace Tarn::Studio::IntegrationUI
