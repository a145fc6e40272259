#pragma once

#include <cstddef>

#include "Tarn/Pick/PickRay.h"

namespace Tarn::Studio::IntegrationUI {

/// The measuring helper's settings: the ground coordinates under the pointer, shown beside it
/// while "helper.measure" is on. Process-wide; main thread.
struct MeasureHelperSettings {
    int mode = 1; ///< 1: x and -z; 2: x, y and z; others show nothing
    float textSize = 10.0f;
    float offsetX = 16.0f; ///< from the pointer, pixels
    float offsetY = -16.0f;
    int alignment = 0;
    char format2[64] = "(%.4f, %.4f)"; ///< typed by the user: see FormatCoordinates
    char format3[64] = "(%.4f, %.4f, %.4f)";
    PickRay pickRay;

    static MeasureHelperSettings& Instance() {
        static MeasureHelperSettings settings;
        return settings;
    }

    /// The settings' fields (display mode, font size, the two formats), inside a window.
    void render();
};

/**
 * Writes the format with the values put in, in order, without handing the format to printf:
 * only the floating-point conversions %f, %F, %e, %E, %g, %G (with the flags "-+ #0", a width
 * and a precision of at most two digits each) take a value, and "%%" gives '%'. Any other
 * conversion, and a conversion beyond the last value, is copied as typed. The output is cut to
 * its size and always terminated (a size of 0 writes nothing). Returns the output.
 */
char* FormatCoordinates(const char* format, const double* values, std::size_t count, char* out,
                        std::size_t size);

} // namespace Tarn::Studio::IntegrationUI
