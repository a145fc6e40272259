#pragma once

#include <cstdint>
#include <string>

namespace Tarn::Carto {

/// One row of the info panels' style table: sizes and border in metres, slot counts, text
/// look and placement, anchoring. Defaults are those of keys absent from a row.
struct InfoPanelStyle {
    float size[2] = {0.0f, 0.0f};
    float sizeMax[2] = {1.5f, 1.5f};
    float border[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // top, right, bottom, left
    std::int32_t textCount = 1;
    std::int32_t imageCount = 0;
    std::string textToImage = "none";
    std::string autoRotateMode; // kept, not acted on
    float fontSize = 0.1f;
    float fontColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::string textAlignH = "center";
    std::string textAlignV = "top";
    bool drawBackface = false;
    std::string anchorH = "center";
    std::string anchorV = "middle";
};

} // namespace Tarn::Carto
