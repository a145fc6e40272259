/*
 * Manages a label's position and its text, which is either owned or borrowed. The OwnsParts flag
 * decides who frees the string, so construction, assignment, setText and reset must keep flag and
 * pointer in step. Position changes also adjust the anchor, because update later derives the point
 * from it.
 */
#include "Tarn/Plan/Label.h"

namespace Tarn::Plan {

using filament::math::double3;

Label::Label() : Object(KindLabel) {}

Label::Label(const Label& other)
    : Object(other), point(other.point), depth(other.depth), anchor(other.anchor) {
    if ((other.flags & OwnsParts) && other.text) {
        // The base copy already brought the ownership bit along; sharing the pointer would make
        // both labels delete the same string.
        text = new std::string(*other.text);
    } else {
        text = other.text;
        flags &= ~uint32_t(OwnsParts);
    }
}

Label& Label::operator=(const Label& other) {
    if (this == &other) {
        return *this;
    }
    box = other.box;
    point = other.point;
    depth = other.depth;
    anchor = other.anchor;
    if (!other.text) {
        return *this;
    }
    // An owned string is overwritten in place, so its address stays the same.
    if ((flags & OwnsParts) && text) {
        *const_cast<std::string*>(text) = *other.text;
    } else {
        // A borrowed text belongs to the document item: take a copy of our own instead.
        setText(new std::string(*other.text), true);
    }
    notifyChanged();
    return *this;
}

Label::~Label() { setText(nullptr, false); }

void Label::setText(const std::string* value, bool owned) {
    // Handing back the pointer already held must not delete it, since it is stored again below.
    if ((flags & OwnsParts) && text != value) {
        delete text;
    }
    text = value;
    // Null is never marked as owned, whatever the caller passes.
    flags = owned && value ? (flags | OwnsParts) : (flags & ~uint32_t(OwnsParts));
    notifyChanged();
}

void Label::copyFrom(const Object& other) {
    if (const Label* label = other.asLabel()) {
        *this = *label;
    }
}

void Label::translate(const double3& offset) {
    point += offset;
    // The offset moves by the same amount as the point, keeping the anchor in line with the new
    // position.
    if (anchor.kind == SnapAnchor::ByOffset && anchor.target) {
        anchor.offset += offset;
    }
    notifyChanged();
}

void Label::transformVertices(const VertexCallback& callback) {
    callback(point, 0);
    anchor.rebind(point);
    notifyChanged();
}

void Label::transform(const mat4& matrix) {
    point = TransformPoint(matrix, point);
    anchor.rebind(point);
    notifyChanged();
}

void Label::setPosition(const double3& value) {
    point = value;
    anchor.rebind(point);
    notifyChanged();
}

bool Label::setElevation(double value) {
    if (!Object::setElevation(value)) {
        return false;
    }
    point.y = value;
    return true;
}

Box Label::bounds() const { return Box{point, double3(0.0)}; }

void Label::reset() {
    // The base reset drops the ownership bit: keep it with the text, which stays.
    const uint32_t owns = flags & OwnsParts;
    Object::reset();
    flags |= owns;
    point = double3(0.0);
    depth = 0.0;
    anchor = SnapAnchor{};
}

void Label::update() { point = anchor.resolve(point); }

} // namespace Tarn::Plan
