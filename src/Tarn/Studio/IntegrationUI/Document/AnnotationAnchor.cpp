/*
 * Works out where an annotation's box sits and what its overlay shows. One sign table turns an
 * anchor index into a point of a box, both to place the local unit box and to find the anchor in
 * world space. BuildOverlay carries that local box through the world transform, then adds colour,
 * selection and ticks.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <math/mat4.h>
#include <math/vec3.h>
#include <math/vec4.h>

#include "Tarn/Core/Box.h"
#include "Tarn/Core/NextScratchBuffer.h"
#include "Tarn/Studio/IntegrationUI/Document/AnnotationItem.h"

namespace Tarn::Studio::IntegrationUI {

using namespace filament::math;

double3 AnnotationItem::AnchorPoint(int anchor, const double3& center, const double3& x,
                                    const double3& y, const double3& z) {
    static constexpr double kSign[3][3] = {
            {1, 0, -1}, // y: top, middle, bottom (anchor / 9)
            {-1, 0, 1}, // x: left, middle, right (anchor % 3)
            {1, 0, -1}, // z: front, middle, back ((anchor / 3) % 3)
    };
    // Keeps the table indices within 0 to 2. Anchor 22 gives y -1 (22 / 9 = 2), x 0 (22 % 3 = 1)
    // and z 0 (7 % 3 = 1).
    const int a = std::clamp(anchor, 0, kAnchorCount - 1);
    return center + y * kSign[0][a / 9] + x * kSign[1][a % 3] + z * kSign[2][(a / 3) % 3];
}

Box AnnotationItem::localBounds() const {
    // The unit box placed so that its anchor point lies at the node's origin.
    const double3 anchorPoint = AnchorPoint(anchor, double3(0.0), double3(0.5, 0, 0),
                                            double3(0, 0.5, 0), double3(0, 0, 0.5));
    // For anchor 22 the point is (0, -0.5, 0), so the centre becomes (0, 0.5, 0) and the box
    // stands on the origin.
    return Box{-anchorPoint, double3(0.5)};
}

const char* AnnotationItem::displayName() const {
    if (classId.empty()) return Identifiable::displayName();
    char* buffer = NextScratchBuffer();
    std::snprintf(buffer, kScratchBufferSize, "%s #%d", classId.c_str(), mId);
    return buffer;
}

std::uint32_t AnnotationItem::PackColor(const float4& rgba, bool selected) {
    auto channel = [](float value) {
        return static_cast<std::uint32_t>(std::clamp(value * 255.0f + 0.5f, 0.0f, 255.0f));
    };
    std::uint32_t alpha = channel(rgba.a);
    // Opaque yellow packs to 0xFF00FFFF when selected and to 0x7F00FFFF otherwise, as 255 / 2 is
    // 127.
    if (!selected) alpha /= 2;
    return channel(rgba.r) | channel(rgba.g) << 8 | channel(rgba.b) << 16 | alpha << 24;
}

AnnotationItem::Overlay AnnotationItem::BuildOverlay() const {
    Overlay overlay;
    const Box bounds = localBounds();
    const mat4 world = worldTransform();
    const double4 c = world * double4(bounds.center, 1.0);
    overlay.center = c.xyz / c.w;
    for (int i = 0; i < 3; ++i) overlay.axes[i] = world[i].xyz * bounds.halfExtent[i];
    // Under an affine transform this lands on the node's world origin, since localBounds shifted
    // the box by the opposite amount.
    overlay.anchor =
            AnchorPoint(anchor, overlay.center, overlay.axes[0], overlay.axes[1], overlay.axes[2]);
    overlay.selected = (state & kSelected) != 0;
    overlay.color = PackColor(color, overlay.selected);
    // One unit further out from the centre of a face, along each half-axis.
    for (int i = 0; i < 3; ++i) {
        const double3& h = overlay.axes[i];
        const double len = length(h);
        overlay.ticks[i][0] = overlay.center + h;
        overlay.ticks[i][1] = overlay.center + h + (len > 0 ? h / len : double3(0.0));
    }
    return overlay;
}

} // namespace Tarn::Studio::IntegrationUI
