/*
 * Computes the boxes of a layout tree and keeps its links and registrations consistent. A layout
 * pass runs from parent to child: each node resolves its values against the rectangle it is given,
 * stores its outer and inner rectangles and hands the inner one down. Tree membership (parent and
 * children) and registration (the layout's list and name map) are separate, and a node can have
 * one without the other. The setters only store values; rectangles stay as they were until the
 * next pass.
 */
#include "Tarn/Window/LayoutNode.h"

#include "Tarn/Window/Layout.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <deque>

namespace Tarn {

LayoutNode::LayoutNode(Layout* layout, const char* name) : mMaxWidth(FLT_MAX), mMaxHeight(FLT_MAX) {
    if (name) {
        // The map gets the cut name too, so find() with the full text of a longer name misses. The
        // name must be in place before registering, since add() reads it.
        std::strncpy(mName, name, kMaxNameLength);
        mName[kMaxNameLength] = '\0';
    }
    if (layout) {
        mCreationIndex = layout->getNodes().size();
        registerWith(layout);
    }
}

LayoutNode::~LayoutNode() {
    unregister();
    leaveParent();
    // Children are not deleted here; each becomes the top of its own subtree and keeps its
    // registration.
    for (LayoutNode* child : mChildren) child->mParent = nullptr;
    mChildren.clear();
}

void LayoutNode::setSize(float width, float height) noexcept {
    mWidth = width;
    mHeight = height;
    mFlags |= 0x1;
}

void LayoutNode::setMinSize(float width, float height) noexcept {
    mMinWidth = width;
    mMinHeight = height;
    mFlags |= 0x1;
}

void LayoutNode::setMaxSize(float width, float height) noexcept {
    mMaxWidth = width;
    mMaxHeight = height;
    mFlags |= 0x1;
}

void LayoutNode::setPadding(float left, float right, float bottom, float top) noexcept {
    mPaddingLeft = left;
    mPaddingRight = right;
    mPaddingBottom = bottom;
    mPaddingTop = top;
}

void LayoutNode::setMargin(float left, float right, float bottom, float top) noexcept {
    mMarginLeft = left;
    mMarginRight = right;
    mMarginBottom = bottom;
    mMarginTop = top;
}

LayoutNode* LayoutNode::getTopmost() noexcept {
    LayoutNode* node = this;
    while (node->mParent) node = node->mParent;
    return node;
}

void LayoutNode::layout(const Rect& parent) {
    // Runs if either validate bit is set; the size and limit setters raise one of them.
    if (mFlags & FLAG_VALIDATE) {
        // Stored values, relative or not.
        mMinWidth = std::max(mMinWidth, 0.0f);
        mMinHeight = std::max(mMinHeight, 0.0f);
        mMaxWidth = std::max(mMaxWidth, 0.0f);
        mMaxHeight = std::max(mMaxHeight, 0.0f);
        // A minimum above the maximum wins by raising it: 200 and 100 become 200 and 200. Negative
        // limits must be gone before this step.
        if (mMinWidth > mMaxWidth) mMaxWidth = mMinWidth;
        if (mMinHeight > mMaxHeight) mMaxHeight = mMinHeight;
        mWidth = std::min(std::max(mWidth, mMinWidth), mMaxWidth);
        mHeight = std::min(std::max(mHeight, mMinHeight), mMaxHeight);
        mFlags &= ~FLAG_VALIDATE;
    }
    const auto scaled = [this](float value, std::uint32_t bit, float extent) {
        return (mFlags & bit) ? value * extent : value;
    };
    const float pw = parent.width;
    const float ph = parent.height;
    const float right = std::max(parent.x, parent.x + pw);
    const float top = std::max(parent.y, parent.y + ph);

    const float x0 = parent.x + scaled(mMarginLeft, REL_MARGIN_LEFT, pw);
    const float x1 = right - scaled(mMarginRight, REL_MARGIN_RIGHT, pw);
    const float y0 = parent.y + scaled(mMarginBottom, REL_MARGIN_BOTTOM, ph);
    const float y1 = top - scaled(mMarginTop, REL_MARGIN_TOP, ph);
    // What the margins leave, never below 0. In a parent at x 0 and 800 wide, a relative left
    // margin of 0.1 gives x0 = 80 and aw = 720, so a relative width of 0.5 is 360.
    const float aw = std::max(x0, x1) - x0;
    const float ah = std::max(y0, y1) - y0;

    float x = x0 + scaled(mOffsetX, REL_OFFSET_X, pw);
    float y = y0 + scaled(mOffsetY, REL_OFFSET_Y, ph);
    const float w = scaled(mWidth, REL_WIDTH, aw);
    const float h = scaled(mHeight, REL_HEIGHT, ah);

    // The bounded size moves the box by its alignment; the box itself spans the unbounded size
    // (validation keeps absolute sizes within absolute limits, so the two agree there).
    const float boundedW = std::min(scaled(mMaxWidth, REL_MAX_WIDTH, aw),
                                    std::max(scaled(mMinWidth, REL_MIN_WIDTH, aw), w));
    const float boundedH = std::min(scaled(mMaxHeight, REL_MAX_HEIGHT, ah),
                                    std::max(scaled(mMinHeight, REL_MIN_HEIGHT, ah), h));
    // Half a shift wins when both bits are set. It centres a box on its offset: in an 800 wide
    // parent without margins, offset 0.5 and width 0.25 give 400 - 100 = 300, so the box spans 300
    // to 500.
    if (mAlignment & ALIGN_HALF_LEFT) {
        x -= boundedW / 2.0f;
    } else if (mAlignment & ALIGN_LEFT) {
        x -= boundedW;
    }
    if (mAlignment & ALIGN_HALF_UP) {
        y += boundedH / 2.0f;
    } else if (mAlignment & ALIGN_UP) {
        y += boundedH;
    }

    const Rect outer{x, y, std::max(x, x + w) - x, std::max(y, y + h) - y};
    const auto moved = [](float a, float b) { return std::fabs(a - b) > 1e-8f; };
    if (moved(outer.x, mOuter.x) || moved(outer.y, mOuter.y) || moved(outer.width, mOuter.width) ||
        moved(outer.height, mOuter.height)) {
        // The flag is only raised here, so Layout::clearChanged() has to run before a pass for it
        // to describe that pass alone.
        mFlags |= FLAG_CHANGED;
        mOuter = outer;
    }

    // Relative paddings scale with the available area, not with the box: 0.1 of 720 is 72 even in
    // a box 360 wide.
    const float left = x + scaled(mPaddingLeft, REL_PADDING_LEFT, aw);
    const float rightEdge =
            std::max(x, x + outer.width) - scaled(mPaddingRight, REL_PADDING_RIGHT, aw);
    const float bottom = y + scaled(mPaddingBottom, REL_PADDING_BOTTOM, ah);
    const float topEdge = std::max(y, y + outer.height) - scaled(mPaddingTop, REL_PADDING_TOP, ah);
    // Paddings larger than the box give an inner size of 0, not a negative one.
    mInner = {left, bottom, std::max(0.0f, rightEdge - left), std::max(0.0f, topEdge - bottom)};

    for (LayoutNode* child : mChildren) child->layout(mInner);
}

void LayoutNode::registerWith(Layout* layout) {
    mLayout = layout;
    if (layout) layout->add(this);
}

void LayoutNode::unregister() {
    if (!mLayout) return;
    mLayout->remove(this);
    mLayout = nullptr;
}

void LayoutNode::leaveParent() {
    if (!mParent) return;
    auto& siblings = mParent->mChildren;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    if (it != siblings.end()) siblings.erase(it);
    mParent = nullptr;
}

void LayoutNode::setParent(LayoutNode* parent) {
    if (!parent) {
        // Only this node is unregistered; its children stay linked to it and registered.
        unregister();
        leaveParent();
        return;
    }
    if (parent == mParent) {
        // Registering again moves the node to the end of the list, lets it take its name back and
        // adopts the parent's layout if that differs. Its place among the siblings stays.
        unregister();
        registerWith(parent->mLayout);
        return;
    }
    // Within one layout the registration is left alone, which keeps the list position and the name
    // mapping.
    const bool sameLayout = mLayout && parent->mLayout == mLayout;
    if (!sameLayout) unregister();
    leaveParent();
    // The parent must not be this node or one below it: the links would form a cycle that
    // getTopmost() never leaves.
    mParent = parent;
    parent->mChildren.push_back(this);
    if (!sameLayout) registerWith(parent->mLayout);
}

void LayoutNode::detach(bool withDescendants) {
    // Unregistered nodes are no longer deleted by the layout, so the caller has to delete them.
    if (withDescendants) unregister();
    leaveParent();
    if (!withDescendants || mChildren.empty()) return;
    std::deque<LayoutNode*> queue(mChildren.begin(), mChildren.end());
    while (!queue.empty()) {
        LayoutNode* node = queue.front();
        queue.pop_front();
        node->unregister();
        queue.insert(queue.end(), node->mChildren.begin(), node->mChildren.end());
    }
}

} // namespace Tarn
