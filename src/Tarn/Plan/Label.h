#pragma once

#include <string>

#include "Tarn/Plan/Object.h"
#include "Tarn/Plan/SnapAnchor.h"

namespace Tarn::Plan {

/**
 * The text of a point of interest in the plan. Its box is not a world box: the centre is the
 * offset of the text box from the projected position and the half extents its half size, in
 * screen pixels, written each time the label is drawn.
 */
class Label : public Object {
public:
    const std::string* text = nullptr; ///< owned when `OwnsParts` is set, else borrowed
    double3 point{0.0};                ///< the position: anchor point of the text in the world
    double depth = 0.0;                ///< sort key written by the view's drawing
    SnapAnchor anchor;

    Label();
    /// Copies every field; an owned text is copied into a text of the copy's own.
    Label(const Label& other);
    /// Copies box, position, depth key, anchor and the text content (into a text owned by this
    /// label: a borrowed text is never written).
    Label& operator=(const Label& other);
    ~Label() override;

    /// Replaces the text, releasing an owned one; `owned` hands the new one over.
    void setText(const std::string* value, bool owned);

    void copyFrom(const Object& other) override;
    void translate(const double3& offset) override;
    void transformVertices(const VertexCallback& callback) override;
    void transform(const mat4& matrix) override;
    void setPosition(const double3& value) override;
    bool setElevation(double value) override;
    const double3& position() override { return point; }
    double3& vertex(int) override { return point; }
    const double3& vertex(int) const override { return point; }
    int pickBody(const ScreenProjectionState* pointer, float tolerance, double3* point, int first,
                 int end) override;
    bool intersectsRect(const double3& corner0, const double3& corner1,
                        const mat4& matrix) override;
    bool intersectsFrustum(const double4* planes) override;
    Box bounds() const override;
    void reset() override;
    void update() override;
    Label* asLabel() override { return this; }
};

static_assert(sizeof(Label) <= ObjectSlotSize, "a plan label must fit a working-copy slot");

} // namespace Tarn::Plan
