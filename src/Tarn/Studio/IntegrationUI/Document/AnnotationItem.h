#pragma once

#include <cstdint>
#include <array>
#include <string>

#include <math/vec3.h>
#include <math/vec4.h>

#include "Tarn/Studio/IntegrationUI/Document/ItemNodable.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemReference.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"

namespace Tarn::Studio::IntegrationUI {

/// A labelled box placed in the 3-D scene; its overlay is drawn every frame.
class AnnotationItem : public ItemNodable {
public:
    AnnotationItem() {
        itemType = kItemTypeAnnotation;
        state |= kAlwaysDrawOverlay;
    }

    TARN_DOCUMENT_TYPE(AnnotationItem)
    TARN_DOCUMENT_KIND(AnnotationItem)

    TypeFactoryBase* typeFactory() const override;
    const char* kindName() const override { return "Annotation"; }
    /// Creates the item's scene node (pickable, takes input) when missing.
    void initialize() override;
    bool isTransformable() const override { return true; }
    bool showsSelectionBox() const override { return false; }
    /// "<classId> #<id>" when the class id is set, else the Identifiable form.
    const char* displayName() const override;
    /// The unit box (half extents 0.5) placed so that its anchor point lies at the origin.
    Box localBounds() const override;

    /// Anchors name the 27 points of a box: the y part is +y, none, -y for anchor / 9 = 0, 1,
    /// 2; the x part -x, none, +x for anchor % 3; the z part +z, none, -z for (anchor / 3) % 3.
    /// 22 is the centre of the bottom face, 13 the centre of the box.
    static constexpr int kAnchorCount = 27;
    static filament::math::double3 AnchorPoint(int anchor, const filament::math::double3& center,
                                               const filament::math::double3& x,
                                               const filament::math::double3& y,
                                               const filament::math::double3& z);
    /// ABGR of the colour (each channel c * 255 + 0.5); the alpha is halved unless selected.
    static std::uint32_t PackColor(const filament::math::float4& rgba, bool selected);

    /// What the overlay draws: the item's box under its world transform, its anchor point, the
    /// packed colour and the three axis ticks (each from a face centre one unit further out).
    struct Overlay {
        filament::math::double3 center{0.0};
        std::array<filament::math::double3, 3> axes{};
        filament::math::double3 anchor{0.0};
        std::uint32_t color = 0;
        bool selected = false;
        std::array<std::array<filament::math::double3, 2>, 3> ticks{};
    };
    Overlay BuildOverlay() const;

    std::string classId;
    ItemReference object; ///< the annotated item
    std::uint8_t anchor = 22;
    filament::math::float4 color{1.0f, 1.0f, 0.0f, 1.0f};
};

/**
 * Adds a labeling template to the source's project, made from an annotation: named after its
 * class id ("Annotation #n" with n the template count plus one when the class id is empty),
 * with its class id, anchor and colour, and its transform reduced to the elevation and the
 * scale (no horizontal offset, no rotation). Returns the template; null without a project.
 */
AnnotationItem* CopyAsAnnotationItem(AnnotationItem* source);

class AnnotationItemTypeFactory final
    : public KindTypeFactory<AnnotationItemTypeFactory, AnnotationItem> {
public:
    static constexpr const char* kName = "AnnotationItem";
};

} // namespace Tarn::Studio::IntegrationUI
