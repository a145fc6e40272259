/*
 * Runs one frame of the node canvas. Between begin and end, nodes draw themselves straight away
 * from the size measured in an earlier frame, while their pins and the links are only recorded.
 * The end call resolves hover and drags from those records, then draws the grid and links into a
 * lower draw channel and merges it under the nodes. Node positions, sizes and pin rows persist in
 * grid units, so zooming needs no new layout; pin and node rectangles are rebuilt in screen space
 * each frame. Hover colours on nodes and pins therefore lag one frame behind the pointer.
 */
#include "Tarn/VisualFSM/Editor/NodeEditor.h"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

#include "Tarn/VisualFSM/NodePositions.h"

namespace Tarn::VisualFSM {

namespace {

// Not owned: whoever sets the current editor must clear or replace it before that editor is
// destroyed.
NodeEditor* gCurrent = nullptr;

// Channels merge in ascending order, so what goes into channel 0 ends up beneath the nodes, even
// though it is drawn after them.
constexpr int kLinkChannel = 0;
constexpr int kNodeChannel = 1;

ImVec2 Add(ImVec2 a, ImVec2 b) { return ImVec2(a.x + b.x, a.y + b.y); }
ImVec2 Sub(ImVec2 a, ImVec2 b) { return ImVec2(a.x - b.x, a.y - b.y); }
ImVec2 Mul(ImVec2 a, float s) { return ImVec2(a.x * s, a.y * s); }

// Touching edges count as overlapping, so a zero-size rectangle works as a point test.
bool Overlaps(ImVec2 aMin, ImVec2 aMax, ImVec2 bMin, ImVec2 bMax) {
    return aMin.x <= bMax.x && bMin.x <= aMax.x && aMin.y <= bMax.y && bMin.y <= aMax.y;
}

// The four weights sum to 1; at t = 0.5 they are 0.125, 0.375, 0.375 and 0.125, so the curve stays
// within the hull of its control points.
ImVec2 BezierPoint(const ImVec2& p0, const ImVec2& p1, const ImVec2& p2, const ImVec2& p3,
                   float t) {
    float u = 1.0f - t;
    float a = u * u * u, b = 3.0f * u * u * t, c = 3.0f * u * t * t, d = t * t * t;
    return ImVec2(a * p0.x + b * p1.x + c * p2.x + d * p3.x,
                  a * p0.y + b * p1.y + c * p2.y + d * p3.y);
}

// Projects p onto the line through a and b, and clamps t to 0..1 so that points beyond an end
// measure to that end. A zero-length segment takes t = 0, which avoids dividing by zero and gives
// the distance to a.
float SegmentDistance(ImVec2 p, ImVec2 a, ImVec2 b) {
    ImVec2 ab = Sub(b, a);
    float length2 = ab.x * ab.x + ab.y * ab.y;
    float t = length2 > 0.0f
                      ? std::clamp(((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / length2, 0.0f, 1.0f)
                      : 0.0f;
    ImVec2 q = Add(a, Mul(ab, t));
    return std::hypot(p.x - q.x, p.y - q.y);
}

} // namespace

NodeEditor* NodeEditor::Current() { return gCurrent; }
// Passing null is allowed. The hooks capture nothing and look up the current editor when called,
// so with none set find reports false and move does nothing.
void NodeEditor::SetCurrent(NodeEditor* editor) {
    gCurrent = editor;
    // The state commands of the model reach the current editor's nodes through these.
    NodePositionHooks& hooks = NodePositions();
    hooks.find = [](int stateId, float* x, float* y) {
        NodeEditor* current = Current();
        // nodeGridPos answers (0, 0) for an unknown id, which is also a valid position, so
        // existence has to be tested first.
        if (!current || !current->hasNode(stateId)) return false;
        ImVec2 position = current->nodeGridPos(stateId);
        *x = position.x;
        *y = position.y;
        return true;
    };
    hooks.move = [](int stateId, float x, float y) {
        // A state without a node yet gets one here, so its position is already in place when it is
        // first submitted.
        if (NodeEditor* current = Current()) current->setNodeGridPos(stateId, ImVec2(x, y));
    };
}

// ---- View ---------------------------------------------------------------------------------------

void NodeEditor::setCanvas(ImVec2 min, ImVec2 max) {
    mCanvasMin = min;
    mCanvasMax = max;
}

bool NodeEditor::canvasContains(ImVec2 screen) const {
    return screen.x >= mCanvasMin.x && screen.y >= mCanvasMin.y && screen.x < mCanvasMax.x &&
           screen.y < mCanvasMax.y;
}

ImVec2 NodeEditor::gridToScreen(ImVec2 grid) const {
    return Add(mCanvasMin, Mul(Add(grid, mPanning), mZoom));
}

// Exact inverse of gridToScreen. The division is sound because setZoom keeps mZoom at 0.1 or more.
ImVec2 NodeEditor::screenToGrid(ImVec2 screen) const {
    return Sub(Mul(Sub(screen, mCanvasMin), 1.0f / mZoom), mPanning);
}

void NodeEditor::setZoom(float zoom) { mZoom = std::clamp(zoom, kMinZoom, kMaxZoom); }

// Reads the grid point under screenCenter at the old zoom, then solves the gridToScreen formula
// for the panning at the new one. With the canvas at 0, no panning and a centre of 100, going from
// zoom 1 to 2 gives 100 / 2 - 100 = -50, and (100 - 50) * 2 is 100 again.
void NodeEditor::setZoom(float zoom, ImVec2 screenCenter) {
    ImVec2 fixed = screenToGrid(screenCenter);
    setZoom(zoom);
    // Must use mZoom, not the argument: the value may have been clamped, and the raw one would
    // shift the fixed point.
    mPanning = Sub(Mul(Sub(screenCenter, mCanvasMin), 1.0f / mZoom), fixed);
}

// ---- Nodes --------------------------------------------------------------------------------------

ImVec2 NodeEditor::nodeDimensions(int id) const {
    auto it = mNodes.find(id);
    return it != mNodes.end() ? it->second.size : ImVec2(0.0f, 0.0f);
}

ImVec2 NodeEditor::nodeGridPos(int id) const {
    auto it = mNodes.find(id);
    return it != mNodes.end() ? it->second.position : ImVec2(0.0f, 0.0f);
}

void NodeEditor::setNodeGridPos(int id, ImVec2 position) { mNodes[id].position = position; }

// Converts with the current canvas, panning and zoom, so those must be up to date before the call.
void NodeEditor::setNodeScreenPos(int id, ImVec2 position) {
    mNodes[id].position = screenToGrid(position);
}

void NodeEditor::clearNodes() {
    mNodes.clear();
    mSelectedNodes.clear();
    mSelectedLinks.clear();
    // Ids can recur in the next graph, so a stale hover would highlight an unrelated node there.
    // -1 means nothing hovered.
    mHoveredNode = mHoveredLink = mHoveredPin = -1;
}

// ---- Selection ----------------------------------------------------------------------------------

bool NodeEditor::isLinkSelected(int id) const {
    return std::find(mSelectedLinks.begin(), mSelectedLinks.end(), id) != mSelectedLinks.end();
}

bool NodeEditor::isNodeSelected(int id) const {
    return std::find(mSelectedNodes.begin(), mSelectedNodes.end(), id) != mSelectedNodes.end();
}

void NodeEditor::clearLinkSelection(int id) {
    mSelectedLinks.erase(std::remove(mSelectedLinks.begin(), mSelectedLinks.end(), id),
                         mSelectedLinks.end());
}

void NodeEditor::selectNode(int id) {
    if (!isNodeSelected(id)) mSelectedNodes.push_back(id);
}

// ---- Style stacks -------------------------------------------------------------------------------

void NodeEditor::pushColor(Color which, ImU32 value) {
    mColorStack.emplace_back(which, mStyle.colors[which]);
    mStyle.colors[which] = value;
}

void NodeEditor::popColor(int count) {
    // A count larger than the stack just empties it.
    for (; count > 0 && !mColorStack.empty(); --count) {
        mStyle.colors[mColorStack.back().first] = mColorStack.back().second;
        mColorStack.pop_back();
    }
}

// beginNode draws the outline, so the thickness has to be pushed before that call to affect the
// node.
void NodeEditor::pushNodeBorderThickness(float thickness) {
    mBorderStack.push_back(mStyle.nodeBorderThickness);
    mStyle.nodeBorderThickness = thickness;
}

void NodeEditor::popNodeBorderThickness(int count) {
    for (; count > 0 && !mBorderStack.empty(); --count) {
        mStyle.nodeBorderThickness = mBorderStack.back();
        mBorderStack.pop_back();
    }
}

// ---- Gestures -----------------------------------------------------------------------------------

bool NodeEditor::isLinkStarted(int* attribute) const {
    // The output is written only when the gesture happened; otherwise the caller's variable keeps
    // its value. The same holds for the two queries below.
    if (mLinkStarted && attribute) *attribute = mEventStart;
    return mLinkStarted;
}

bool NodeEditor::isLinkDropped(int* attribute) const {
    if (mLinkDropped && attribute) *attribute = mEventStart;
    return mLinkDropped;
}

bool NodeEditor::isLinkCreated(int* startAttribute, int* endAttribute) const {
    if (mLinkCreated) {
        if (startAttribute) *startAttribute = mEventStart;
        if (endAttribute) *endAttribute = mEventEnd;
    }
    return mLinkCreated;
}

// Between begin and end this finds only pins submitted so far, and a pin's position is not set
// until its node's endNode.
bool NodeEditor::pinPosition(int attribute, ImVec2* position) const {
    auto it = mPinIndex.find(attribute);
    if (it == mPinIndex.end()) return false;
    *position = mPins[it->second].position;
    return true;
}

// ---- Frame --------------------------------------------------------------------------------------

void NodeEditor::begin() {
    ++mFrame;
    mPins.clear();
    mPinIndex.clear();
    mLinks.clear();
    mNodeRects.clear();
    // Gesture flags last from end until the next begin, so a caller has to read them in between.
    mLinkStarted = mLinkDropped = mLinkCreated = false;
    mDrawnNodes = mDrawnLinks = 0;

    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, color(ColorGridBackground));
    ImGui::BeginChild("###node.editor", ImVec2(0.0f, 0.0f), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoMove |
                              ImGuiWindowFlags_NoScrollWithMouse);
    // Popped straight after BeginChild, so widgets and windows submitted inside the canvas see the
    // caller's style again.
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    ImVec2 min = ImGui::GetCursorScreenPos();
    ImVec2 size = ImGui::GetContentRegionAvail();
    setCanvas(min, Add(min, size));
    mCanvasHovered = ImGui::IsWindowHovered() && canvasContains(ImGui::GetIO().MousePos);

    mDrawList = ImGui::GetWindowDrawList();
    // Both channels stay open until end merges them, so begin and end must be paired.
    mSplitter.Split(mDrawList, 2);
    mSplitter.SetCurrentChannel(mDrawList, kNodeChannel);
}

bool NodeEditor::beginNode(int id) {
    mNodeId = id;
    // Points into mNodes, whose entries can move when another is inserted. No unknown node may be
    // added, not even through setNodeGridPos, until endNode drops the pointer.
    mNode = &mNodes[id];
    mNode->frame = mFrame;
    mNodeOrigin = gridToScreen(mNode->position);
    mTitleBottom = -1.0f;
    mNodeFirstPin = mPins.size();

    bool laidOut = mNode->size.x > 0.0f;
    ImVec2 max = Add(mNodeOrigin, Mul(mNode->size, mZoom));
    bool onCanvas = Overlaps(mNodeOrigin, max, mCanvasMin, mCanvasMax);
    // A node without a size must be laid out once, even off the canvas or at a tiny zoom, because
    // its size comes only from that layout. After that, content is skipped off the canvas or below
    // the content zoom.
    mNodeContent = !laidOut || (onCanvas && mZoom >= kMinContentZoom);

    // The background uses the size laid out last frame: content is drawn on top of it.
    if (laidOut && onCanvas) {
        bool selected = isNodeSelected(id);
        bool hovered = mHoveredNode == id;
        float rounding = mStyle.nodeCornerRounding * mZoom;
        ImU32 background = color(selected  ? ColorNodeBackgroundSelected
                                 : hovered ? ColorNodeBackgroundHovered
                                           : ColorNodeBackground);
        mDrawList->AddRectFilled(mNodeOrigin, max, background, rounding);
        if (mNode->titleHeight > 0.0f) {
            ImU32 title = color(selected  ? ColorTitleBarSelected
                                : hovered ? ColorTitleBarHovered
                                          : ColorTitleBar);
            ImVec2 titleMax(max.x, mNodeOrigin.y + mNode->titleHeight * mZoom);
            mDrawList->AddRectFilled(mNodeOrigin, titleMax, title, rounding,
                                     ImDrawFlags_RoundCornersTop);
        }
        // A fully transparent outline colour switches the outline off.
        if ((color(ColorNodeOutline) & IM_COL32_A_MASK) != 0) {
            mDrawList->AddRect(mNodeOrigin, max, color(ColorNodeOutline), rounding, 0,
                               mStyle.nodeBorderThickness * mZoom);
        }
        ++mDrawnNodes;
    }
    // On this path no group is opened and the font scale is untouched; the other node calls test
    // mNodeContent to stay balanced with that.
    if (!mNodeContent) return false;

    // The scale belongs to the whole window, so endNode has to put this value back or later text
    // in the canvas would keep the node's zoom.
    mSavedFontScale = ImGui::GetCurrentWindow()->FontWindowScale;
    ImGui::SetWindowFontScale(mZoom);
    ImGui::SetCursorScreenPos(Add(mNodeOrigin, Mul(mStyle.nodePadding, mZoom)));
    ImGui::BeginGroup();
    return true;
}

void NodeEditor::beginTitleBar() {
    if (mNodeContent) ImGui::BeginGroup();
}

void NodeEditor::endTitleBar() {
    if (!mNodeContent) return;
    ImGui::EndGroup();
    // One padding closes the title bar and a second separates it from the body. At zoom 1 with
    // padding 8, a title 16 high starts 8 below the node's top, the bar ends at 32 and the body
    // starts at 40.
    mTitleBottom = ImGui::GetItemRectMax().y + mStyle.nodePadding.y * mZoom;
    ImGui::SetCursorScreenPos(
            ImVec2(ImGui::GetItemRectMin().x, mTitleBottom + mStyle.nodePadding.y * mZoom));
}

// Only one attribute can be open at a time: its id, kind and shape wait in members until the
// matching end call turns them into a pin.
void NodeEditor::beginInputAttribute(int id, PinShape shape) {
    mAttribute = id;
    mAttributeOutput = false;
    mAttributeShape = shape;
    if (mNodeContent) ImGui::BeginGroup();
}

void NodeEditor::beginOutputAttribute(int id, PinShape shape) {
    mAttribute = id;
    mAttributeOutput = true;
    mAttributeShape = shape;
    if (mNodeContent) ImGui::BeginGroup();
}

void NodeEditor::endInputAttribute() {
    Pin pin;
    pin.attribute = mAttribute;
    pin.node = mNodeId;
    pin.output = mAttributeOutput;
    pin.shape = mAttributeShape;
    if (mNodeContent) {
        ImGui::EndGroup();
        // The row's extent is the rectangle of the group just ended, so no other item may be
        // submitted before it is read.
        pin.top = ImGui::GetItemRectMin().y;
        pin.bottom = ImGui::GetItemRectMax().y;
    } else {
        // Not laid out this frame: the row it had last time, else the top of the body.
        float row = mNode->titleHeight;
        for (const auto& [attribute, centre] : mNode->pinRows) {
            if (attribute == pin.attribute) row = centre;
        }
        pin.top = pin.bottom = mNodeOrigin.y + row * mZoom;
    }
    // The index is taken before the push, so it is the new pin's own. If an attribute is submitted
    // twice in a frame, lookups find the later pin.
    mPinIndex[pin.attribute] = mPins.size();
    mPins.push_back(pin);
}

// The begin call already recorded which kind of attribute is open, so both kinds share one ending.
void NodeEditor::endOutputAttribute() { endInputAttribute(); }

void NodeEditor::endNode() {
    ImVec2 max = Add(mNodeOrigin, Mul(mNode->size, mZoom));
    if (mNodeContent) {
        ImGui::EndGroup();
        // EndGroup makes the whole content the last item, so its bottom right corner plus padding
        // is the node's corner.
        max = Add(ImGui::GetItemRectMax(), Mul(mStyle.nodePadding, mZoom));
        // Dividing by the zoom stores grid units: 300 pixels at zoom 2 becomes 150, which is still
        // right at any later zoom. beginNode uses this size for the background next frame.
        mNode->size = Mul(Sub(max, mNodeOrigin), 1.0f / mZoom);
        mNode->titleHeight = mTitleBottom > 0.0f ? (mTitleBottom - mNodeOrigin.y) / mZoom : 0.0f;
        ImGui::SetWindowFontScale(mSavedFontScale);
        // Kept as offsets from the node's top, so links still meet the right rows in frames where
        // the content is skipped, also after a move or zoom.
        mNode->pinRows.clear();
        for (std::size_t i = mNodeFirstPin; i < mPins.size(); ++i) {
            const Pin& pin = mPins[i];
            mNode->pinRows.emplace_back(pin.attribute,
                                        ((pin.top + pin.bottom) * 0.5f - mNodeOrigin.y) / mZoom);
        }
    }

    bool visible = Overlaps(mNodeOrigin, max, mCanvasMin, mCanvasMax);
    float radius = mStyle.pinRadius * mZoom;
    for (std::size_t i = mNodeFirstPin; i < mPins.size(); ++i) {
        Pin& pin = mPins[i];
        // Outputs sit on the right edge and inputs on the left. This has to wait for endNode
        // because the right edge is known only once the content is measured. It is set for nodes
        // off the canvas too, since a link to one may still cross the view.
        pin.position = ImVec2(pin.output ? max.x : mNodeOrigin.x, (pin.top + pin.bottom) * 0.5f);
        if (!visible) continue;
        ImU32 colour = color(mHoveredPin == pin.attribute ? ColorPinHovered : ColorPin);
        if (pin.shape == PinTriangleFilled) {
            const ImVec2& c = pin.position;
            mDrawList->AddTriangleFilled(ImVec2(c.x - radius, c.y - radius),
                                         ImVec2(c.x + radius, c.y),
                                         ImVec2(c.x - radius, c.y + radius), colour);
        } else {
            mDrawList->AddCircleFilled(pin.position, radius, colour, 8);
        }
    }
    // Recorded in submission order, which is also drawing order; handleInput relies on it to find
    // the topmost node.
    mNodeRects.push_back(
            NodeRect{mNodeId, mNodeOrigin, max,
                     ImVec2(max.x, mTitleBottom > 0.0f ? mTitleBottom : mNodeOrigin.y)});
    mNode = nullptr;
    mNodeId = -1;
}

// Only records the link, so its nodes may be submitted before or after it. The colours are copied
// now, which lets a pushColor around this call tint a single link.
void NodeEditor::link(int id, int startAttribute, int endAttribute) {
    LinkRecord record{id,
                      startAttribute,
                      endAttribute,
                      {color(ColorLink), color(ColorLinkHovered), color(ColorLinkSelected)}};
    mLinks.push_back(record);
}

int NodeEditor::pinAt(ImVec2 screen) const {
    // The hover radius scales with the zoom but not below half size: with the default 10 it is 20
    // pixels at zoom 2 and still 5 at zoom 0.1. It then shrinks to the closest pin so far, and on
    // a tie the later pin wins.
    float best = mStyle.pinHoverRadius * std::max(mZoom, 0.5f);
    int found = -1;
    for (const Pin& pin : mPins) {
        float distance = std::hypot(screen.x - pin.position.x, screen.y - pin.position.y);
        if (distance <= best) {
            best = distance;
            found = pin.attribute;
        }
    }
    return found;
}

// The bend is half the horizontal distance, but at least 40 grid units: at zoom 1, ends 200 apart
// bend by 100 and ends 30 apart by 40. Widening the box by the bend on both sides encloses the
// control points and so the curve; vertically the ends suffice, as each control point shares its
// end's y.
bool NodeEditor::linkGeometry(const LinkRecord& record, ImVec2* a, ImVec2* b, float* bend,
                              ImVec2* lo, ImVec2* hi) const {
    auto s = mPinIndex.find(record.start);
    auto e = mPinIndex.find(record.end);
    if (s == mPinIndex.end() || e == mPinIndex.end()) return false;
    *a = mPins[s->second].position;
    *b = mPins[e->second].position;
    *bend = std::max(std::fabs(b->x - a->x) * 0.5f, 40.0f * mZoom);
    *lo = ImVec2(std::min(a->x, b->x) - *bend, std::min(a->y, b->y));
    *hi = ImVec2(std::max(a->x, b->x) + *bend, std::max(a->y, b->y));
    return true;
}

// Approximates the curve by straight pieces and returns the distance to the nearest one. With
// segments below 1 nothing is measured and the result stays at 1e30.
float NodeEditor::BezierDistance(const ImVec2& point, const ImVec2& a, const ImVec2& b, float bend,
                                 int segments) {
    ImVec2 p1(a.x + bend, a.y), p2(b.x - bend, b.y);
    float best = 1e30f;
    ImVec2 previous = a;
    for (int i = 1; i <= segments; ++i) {
        ImVec2 next =
                BezierPoint(a, p1, p2, b, static_cast<float>(i) / static_cast<float>(segments));
        best = std::min(best, SegmentDistance(point, previous, next));
        previous = next;
    }
    return best;
}

void NodeEditor::drawLink(ImDrawList* drawList, const ImVec2& a, const ImVec2& b,
                          ImU32 colour) const {
    // Same bend as in linkGeometry; the two must change together, or hovering and culling would no
    // longer match the drawn curve.
    float bend = std::max(std::fabs(b.x - a.x) * 0.5f, 40.0f * mZoom);
    float length = std::hypot(b.x - a.x, b.y - a.y);
    // At the default 0.1 segments per pixel, a link 200 pixels long gets 20 segments; one of 30
    // pixels is raised to 4 and one of 1000 lowered to 64.
    int segments = std::clamp(static_cast<int>(length * mStyle.linkLineSegmentsPerLength), 4, 64);
    drawList->AddBezierCubic(a, ImVec2(a.x + bend, a.y), ImVec2(b.x - bend, b.y), b, colour,
                             mStyle.linkThickness * mZoom, segments);
}

void NodeEditor::drawGrid(ImDrawList* drawList) const {
    drawList->AddRectFilled(mCanvasMin, mCanvasMax, color(ColorGridBackground));
    float step = mStyle.gridSpacing * mZoom;
    // Lines closer than 4 pixels are left out; with the default spacing of 24 that happens below a
    // zoom of about 0.17.
    if (step < 4.0f) return;
    ImU32 line = color(ColorGridLine);
    float startX = std::fmod(mPanning.x * mZoom, step);
    // fmod keeps the sign of its first argument: a panning of -10 with a step of 24 gives -10,
    // moved here to 14, so the first line falls inside the canvas.
    if (startX < 0.0f) startX += step;
    for (float x = mCanvasMin.x + startX; x < mCanvasMax.x; x += step) {
        drawList->AddLine(ImVec2(x, mCanvasMin.y), ImVec2(x, mCanvasMax.y), line);
    }
    float startY = std::fmod(mPanning.y * mZoom, step);
    if (startY < 0.0f) startY += step;
    for (float y = mCanvasMin.y + startY; y < mCanvasMax.y; y += step) {
        drawList->AddLine(ImVec2(mCanvasMin.x, y), ImVec2(mCanvasMax.x, y), line);
    }
}

// Finds what is under the pointer, starts a drag on a click, then advances the drag in progress,
// which may be the one just started. It needs the frame's complete pins, rectangles and links, and
// an open splitter for the selection box, hence its place at the start of end.
void NodeEditor::handleInput() {
    const ImGuiIO& io = ImGui::GetIO();
    ImVec2 mouse = io.MousePos;

    // Pins win over nodes and nodes over links, so each test runs only if the earlier ones found
    // nothing. Since -1 stands for none and clicks test for 0 or more, ids must not be negative.
    mHoveredPin = mHoveredNode = mHoveredLink = -1;
    if (mCanvasHovered) {
        mHoveredPin = pinAt(mouse);
        if (mHoveredPin < 0) {
            // Backwards, so that where nodes overlap the one drawn last, on top, is found.
            for (auto it = mNodeRects.rbegin(); it != mNodeRects.rend(); ++it) {
                if (mouse.x >= it->min.x && mouse.y >= it->min.y && mouse.x < it->max.x &&
                    mouse.y < it->max.y) {
                    mHoveredNode = it->id;
                    break;
                }
            }
        }
        if (mHoveredPin < 0 && mHoveredNode < 0) {
            float reach = mStyle.linkHoverDistance;
            for (const LinkRecord& record : mLinks) {
                ImVec2 a, b, lo, hi;
                float bend = 0.0f;
                if (!linkGeometry(record, &a, &b, &bend, &lo, &hi)) continue;
                // Cheap rejection by bounding box before the curve is sampled; the mouse is passed
                // as both corners of a rectangle.
                if (!Overlaps(ImVec2(lo.x - reach, lo.y - reach),
                              ImVec2(hi.x + reach, hi.y + reach), mouse, mouse))
                    continue;
                if (BezierDistance(mouse, a, b, bend, 24) <= reach) {
                    mHoveredLink = record.id;
                    // The first link within reach wins, not the nearest.
                    break;
                }
            }
        }
    }

    bool panHeld = panModifier != nullptr && panModifier();
    // An active ImGui item, such as a field inside a node, keeps its click; otherwise editing it
    // would also drag the node.
    if (mDrag == Drag::None && mCanvasHovered && !ImGui::IsAnyItemActive()) {
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Middle) ||
            (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && panHeld)) {
            mDrag = Drag::Pan;
        } else if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
            if (mHoveredPin >= 0) {
                mDrag = Drag::Link;
                mDragPin = mHoveredPin;
                mLinkStarted = true;
                mEventStart = mHoveredPin;
            } else if (mHoveredNode >= 0) {
                // Pressing on a node that is already selected leaves the selection alone, so the
                // whole group can be dragged. An unselected node replaces the selection, or joins
                // it with Shift.
                if (!isNodeSelected(mHoveredNode)) {
                    if (!io.KeyShift) mSelectedNodes.clear();
                    mSelectedLinks.clear();
                    mSelectedNodes.push_back(mHoveredNode);
                }
                mDrag = Drag::Nodes;
            } else if (mHoveredLink >= 0) {
                mSelectedNodes.clear();
                mSelectedLinks.assign(1, mHoveredLink);
            } else {
                mSelectedNodes.clear();
                mSelectedLinks.clear();
                mDrag = Drag::Box;
                // Stored in grid space, so the corner stays on the same spot of the graph if the
                // view pans or zooms during the drag.
                mBoxStart = screenToGrid(mouse);
            }
        }
    }

    switch (mDrag) {
    case Drag::Pan:
        if (ImGui::IsMouseDown(ImGuiMouseButton_Middle) ||
            ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
            // Mouse movement is in pixels and panning in grid units: 10 pixels at zoom 2 pan by 5,
            // so the graph keeps up with the pointer.
            mPanning = Add(mPanning, Mul(io.MouseDelta, 1.0f / mZoom));
        } else {
            mDrag = Drag::None;
        }
        break;
    case Drag::Nodes:
        if (ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
            ImVec2 delta = Mul(io.MouseDelta, 1.0f / mZoom);
            for (int id : mSelectedNodes) {
                auto it = mNodes.find(id);
                // The map's iterators give only const access to the value through second; value()
                // is the writable one. Selected ids without a node are skipped. The nodes are
                // already drawn, so the move shows next frame.
                if (it != mNodes.end()) it.value().position = Add(it->second.position, delta);
            }
        } else {
            mDrag = Drag::None;
        }
        break;
    case Drag::Link:
        if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
            // Searched again by position, so the pin is found at the moment of release; -1 when
            // none is near, which then fails the lookup below.
            int target = pinAt(mouse);
            auto s = mPinIndex.find(mDragPin);
            auto e = mPinIndex.find(target);
            // The start pin must still have been submitted this frame, and the target must be a
            // different pin of the opposite kind. Anything else, including a release outside the
            // canvas, counts as dropped.
            bool fits = mCanvasHovered && s != mPinIndex.end() && e != mPinIndex.end() &&
                        target != mDragPin && mPins[s->second].output != mPins[e->second].output;
            if (fits) {
                mLinkCreated = true;
                mEventStart = mDragPin;
                mEventEnd = target;
            } else {
                mLinkDropped = true;
                mEventStart = mDragPin;
            }
            mDrag = Drag::None;
            mDragPin = -1;
        }
        break;
    case Drag::Box:
        if (ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
            ImVec2 a = gridToScreen(mBoxStart);
            ImVec2 lo(std::min(a.x, mouse.x), std::min(a.y, mouse.y));
            ImVec2 hi(std::max(a.x, mouse.x), std::max(a.y, mouse.y));
            // Rebuilt from scratch on each frame of the drag, so nodes the box no longer touches
            // are deselected again.
            mSelectedNodes.clear();
            for (const NodeRect& rect : mNodeRects) {
                if (Overlaps(rect.min, rect.max, lo, hi)) mSelectedNodes.push_back(rect.id);
            }
            // Drawn in the node channel after the nodes, so the box lies over them.
            mSplitter.SetCurrentChannel(mDrawList, kNodeChannel);
            mDrawList->AddRectFilled(lo, hi, color(ColorBoxSelector));
            mDrawList->AddRect(lo, hi, color(ColorBoxSelectorOutline));
        } else {
            mDrag = Drag::None;
        }
        break;
    case Drag::None: break;
    }
}

void NodeEditor::end() {
    // Runs before the links are drawn, so their hover and selection colours already reflect this
    // frame's input.
    handleInput();

    mSplitter.SetCurrentChannel(mDrawList, kLinkChannel);
    // The grid comes first because its background fills the canvas and would cover links already
    // in this channel.
    drawGrid(mDrawList);
    for (const LinkRecord& record : mLinks) {
        ImVec2 a, b, lo, hi;
        float bend = 0.0f;
        if (!linkGeometry(record, &a, &b, &bend, &lo, &hi) ||
            !Overlaps(lo, hi, mCanvasMin, mCanvasMax))
            continue;
        // Selection takes precedence over hover.
        ImU32 colour = isLinkSelected(record.id)   ? record.colors[2]
                       : mHoveredLink == record.id ? record.colors[1]
                                                   : record.colors[0];
        drawLink(mDrawList, a, b, colour);
        ++mDrawnLinks;
    }
    if (mDrag == Drag::Link) {
        auto s = mPinIndex.find(mDragPin);
        if (s != mPinIndex.end()) {
            const Pin& pin = mPins[s->second];
            ImVec2 mouse = ImGui::GetIO().MousePos;
            // drawLink leaves its first point to the right and enters the second from the left, so
            // a drag from an input pin swaps the ends to keep the curve's usual shape.
            if (pin.output) {
                drawLink(mDrawList, pin.position, mouse, color(ColorLink));
            } else {
                drawLink(mDrawList, mouse, pin.position, color(ColorLink));
            }
        }
    }
    mSplitter.Merge(mDrawList);
    // The draw list belongs to ImGui and is fetched again by begin; drawing through it is over
    // once the channels are merged.
    mDrawList = nullptr;
    // Needed whatever BeginChild returned, which is why begin ignores that result.
    ImGui::EndChild();
}

} // namespace Tarn::VisualFSM
