#pragma once

namespace Tarn::Studio::IntegrationUI {

class ConfirmBoxDelegatorExportGeoJSONOptions;

/**
 * The close callback of the "Export GeoJSON" options dialog. Unless the result is Confirmed it
 * does nothing. Otherwise it asks the native file dialog, with a copy of the dialog's options,
 * for a folder ("Export all stages to folder as GeoJSON", one file per stage) when all stages
 * were chosen, else for a file to save ("Export a stage as GeoJSON", filter "geojson") for the
 * first layer list; the export runs when the user picked a path.
 */
void ExportGeoJSONAction(ConfirmBoxDelegatorExportGeoJSONOptions& dialog, int result);

} // namespace Tarn::Studio::IntegrationUI
