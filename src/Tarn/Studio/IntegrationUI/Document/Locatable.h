#pragma once

#include <cstdint>

#include <math/mathfwd.h>

#include "Tarn/Studio/IntegrationUI/Document/Identifiable.h"

namespace Tarn {
class DrawList;
struct OrientedBox;
struct ScreenProjectionState;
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
    /// Link-mode marker bits: modes 3 (not linked) and 4 (linked) in the low 24 bits; bit 24:
    /// under the pointer.
    static constexpr std::uint32_t kLinkCandidate = 3;
    static constexpr std::uint32_t kLinkLinked = 4;
    static constexpr std::uint32_t kLinkHovered = 0x1000000;
    /**
     * Marks the object as a target of the link mode (modes 3 and 4 only, nothing otherwise):
     * here one glyph of the icon font "::remixicon" at the world position, an empty link for
     * mode 3 and a closed one for mode 4, outlined darker under the pointer.
     */
    virtual void drawLinkMarker(DrawList& drawList, std::uint32_t flags);
    /// Pick modes of `hitTest`: bit masks of the tests below; 0 and 1 are shorthands.
    enum PickMode : int {
        kPickDefault = 0,      ///< 0x100 for an item, 0x10 otherwise
        kPickDefaultEdges = 1, ///< 0x90 for an item, 0x10 otherwise
        kPickPoint = 0x10,     ///< the world position within 8 pixels
        kPickBoxRay = 0x20,    ///< the pick ray through the scene node's world box
        kPickThird = 0x40,     ///< the plan object's third indexed test
        kPickSecond = 0x80,    ///< the plan object's second test, else the box's edges (1 pixel)
        kPickFirst = 0x100,    ///< the plan object's first test, else the ray through the box
    };
    /**
     * Whether the pointer of the pick picks the object, by the tests the mode names, in the
     * order point, box by ray, then the plan object's first, second and third indexed tests (an
     * item with a scene node but no plan object: the ray through, or the edges of, its world
     * box); the first test that hits ends it.
     */
    virtual bool hitTest(const ScreenProjectionState& pick, int mode);
    /// Whether the object may show in the pick's view; true here.
    virtual bool isInView(const ScreenProjectionState& pick) { return true; }
    /// Whether a rectangle selection between min and max (screen coordinates under the matrix)
    /// takes the object; false here.
    virtual bool isInRect(const filament::math::double2& min, const filament::math::double2& max,
                          const filament::math::mat4& matrix) {
        return false;
    }
    virtual bool isInRectF(const filament::math::double2& min, const filament::math::double2& max,
                           const filament::math::mat4f& matrix);
    /**
     * The object's scene node's local bounds under the object's world transform (smallest half
     * extent 0.01); all zero without node or bounds. Writes `box` and returns it.
     */
    OrientedBox& GetWorldOrientedBox(OrientedBox& box) const;
    virtual bool isTransformable() const { return false; }
    virtual bool showsSelectionBox() const { return false; }
    virtual bool isDropPlaceable() const { return false; }
};

} // namespace Tarn::Studio::IntegrationUI
