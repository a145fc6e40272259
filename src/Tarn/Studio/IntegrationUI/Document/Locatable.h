#pragma once

#include <cstdint>

#include <math/mathfwd.h>

#include "Tarn/Studio/IntegrationUI/Document/Identifiable.h"

namespace Tarn {
class DrawList;
template <typename T> struct TPickRay;
using PickRay = TPickRay<double>;
} // namespace Tarn

namespace Tarn::Studio::IntegrationUI {

/**
 * The placement interface of the document objects that have a place in the scene: camera focus,
 * world position and centre, the stage they stand on, link markers and pick queries.
 */
class Locatable : public Identifiable {
public:
    TARN_DOCUMENT_TYPE(Locatable)
    TARN_DOCUMENT_KIND(Locatable)

    const char* kindName() const override { return "Locatable"; }

    /// Frames the object in the main screen's camera (needs the screen's camera manipulator).
    virtual void focusCamera() {}
    virtual bool canFocus() const { return false; }
    virtual bool followsStageElevation() const { return true; }
    virtual filament::math::float3 worldPositionF() const;
    virtual filament::math::double3 worldPosition() const;
    virtual filament::math::float3 worldCenterF() const;
    virtual filament::math::double3 worldCenter() const;
    virtual Stage* stage() const { return nullptr; }
    /// Marker modes 3 (not linked) and 4 (linked) in the low 24 bits; bit 24: under the pointer.
    virtual void drawLinkMarker(DrawList& drawList, std::uint32_t flags) {}
    virtual bool hitTest(const PickRay& pick, int mode) { return false; }
    virtual bool isInView(const PickRay& pick) { return true; }
    virtual bool isInRect(const filament::math::double2& min, const filament::math::double2& max,
                          const filament::math::mat4& matrix) {
        return false;
    }
    virtual bool isInRectF(const filament::math::double2& min, const filament::math::double2& max,
                           const filament::math::mat4f& matrix);
    virtual bool isTransformable() const { return false; }
    virtual bool showsSelectionBox() const { return false; }
    virtual bool isDropPlaceable() const { return false; }
};

} // namespace Tarn::Studio::IntegrationUI
