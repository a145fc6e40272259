#pragma once

#include <cstdint>

#include <math/vec2.h>
#include <math/vec4.h>

namespace Tarn::Studio::IntegrationUI {

/**
 * The display settings of one set of point-cloud nodes of a point-cloud item: the main record
 * governs the node of the 3-D views, the blueprint record the three clones of the plan views.
 * `quality` 0 Low to 3 Ultra High sets the point budget (1,048,576 << quality).
 */
struct PointCloudDisplayPreference {
    float pointSize = 1.0f;
    float opacity = 0.05f;
    filament::math::float4 color{1.0f, 1.0f, 1.0f, 1.0f};
    std::int32_t quality = 1;
    filament::math::float2 clipRangeX{0.0f, 0.0f};
    filament::math::float2 clipRangeY{-300.0f, 300.0f};
    filament::math::float2 clipRangeZ{0.0f, 0.0f};
    filament::math::float2 colormapRange{-300.0f, 300.0f};
    bool useOverrideColor = false;
    bool useColormap = false;
    bool useDepthTest = false;
    bool divisionBoundingBox = false; // not saved
    bool useOverrideClipRangeY = false;
    bool useRoundedPoint = false;
    bool useAdaptivePoint = false; // saved, not applied
    /// Take the vertical ranges from the data when the cloud is first shown; not saved, and
    /// cleared by reading a record from a file.
    bool fitOnLoad = true;

    /// The defaults of the blueprint record: a grey colour and High quality.
    static PointCloudDisplayPreference Blueprint() {
        PointCloudDisplayPreference preference;
        preference.color = {0.85f, 0.85f, 0.85f, 1.0f};
        preference.quality = 2;
        return preference;
    }
};

} // namespace Tarn::Studio::IntegrationUI
