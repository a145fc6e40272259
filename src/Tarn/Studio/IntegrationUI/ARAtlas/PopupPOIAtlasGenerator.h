#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * The "Generate POI Atlas" box: the author picks a POI style JSON file; every ".svg" file in
 * its folder (exact, case-sensitive extension, not recursive) is listed, and Confirm (enabled
 * while the list is not empty) lets the close callback build the atlas beside the JSON file.
 * Opened with only the open request, so it has Cancel and Confirm.
 */
class PopupPOIAtlasGenerator final : public ConfirmBoxDelegatorBase {
public:
    using CloseCallback = std::function<void(PopupPOIAtlasGenerator&, int)>;

    explicit PopupPOIAtlasGenerator(CloseCallback callback = {});

    /// The source row: a button opening the file dialog and the chosen path.
    void onRender() override;
    void onClose(int result) override;
    bool isConfirmEnabled() override { return !svgPaths.empty(); }
    const char* title() override;
    const char* icon() override;

    /// Takes a chosen style JSON file: its path, and the SVG files found next to it.
    void SetStylePath(const std::filesystem::path& path);

    CloseCallback boxCallback;
    std::filesystem::path stylePath;
    std::vector<std::filesystem::path> svgPaths;
};

/**
 * The icon name and style code of an SVG file name without extension: the text before the
 * first "_" and the decimal integer after it (leading blanks and a sign allowed; text after the
 * digits ignored). False when there is no "_", no digit, or a code outside 32 bits.
 */
bool ParseIconFileName(const std::string& stem, std::string& name, std::int32_t& code);

/**
 * The box's close callback: on Confirm (2), builds an atlas from the style JSON file and the
 * listed SVG files whose code has a style there (map icons 64, vector icons 128) and saves it as
 * "poi.atlas" with its companions beside the JSON file. False when nothing was generated (not
 * confirmed, an unreadable style file, or a failed save; logged).
 */
bool GeneratePOIAtlas(PopupPOIAtlasGenerator& box, int result);

/// Opens the box (or asks the open one again) with GeneratePOIAtlas as its close callback.
void OpenPOIAtlasGenerator();

} // namespace Tarn::Studio::IntegrationUI
