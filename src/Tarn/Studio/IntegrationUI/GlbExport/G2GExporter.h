#pragma once

#include <filesystem>
#include <vector>

#include "g2g/GlbExportOptions.h"
#include "Tarn/Studio/IntegrationUI/FileBrowser/FileBrowser.h"

namespace Tarn::Studio::IntegrationUI {

class Identifiable;

/**
 * The GLB export front end: writes a stage (or a layer) as a GeoJSON FeatureCollection in memory
 * and hands it with the export dialog's settings to the GeoJSON-to-GLB converter. Held by copy in
 * the save-file request's callback; main thread only.
 */
class G2GExporter {
public:
    /**
     * Exports to the first chosen path with its extension replaced by ".glb" (in the same
     * folder). Does nothing unless the result is Okay. The GLB is written beside the target and
     * renamed over it only when complete, so a failed export leaves an earlier file as it was.
     * True only when the file was written; a refused folder or a failed conversion is logged.
     */
    bool exportAs(NFD::FileBrowser::Result result, const std::vector<const char*>& paths);

    Identifiable* object = nullptr; // a Stage or a Layer, not owned
    /// The file the last `exportAs` wrote or meant to write (empty until a path was chosen).
    std::filesystem::path target;
    g2g::GlbExportOptions settings;
};

} // namespace Tarn::Studio::IntegrationUI
