#pragma once

#include "Tarn/PickRay.h"

namespace Tarn::Studio::IntegrationUI {

/// The measuring helper's settings: the ground coordinates under the pointer, shown beside it
/// while "helper.measure" is on. Process-wide; main thread.
struct MeasureHelperSettings {
    int mode = 1;            ///< 1: x and -z; 2: x, y and z; others show nothing
    float textSize = 10.0f;
    float offsetX = 16.0f;   ///< from the pointer, pixels
    float offsetY = -16.0f;
    int alignment = 0;
    const char* format2 = "(%.4f, %.4f)";
    const char* format3 = "(%.4f, %.4f, %.4f)";
    PickRay pickRay;

    static MeasureHelperSettings& Instance() {
        static MeasureHelperSettings settings;
        return settings;
    }
};

} // namespace Tarn::Studio::IntegrationUI
