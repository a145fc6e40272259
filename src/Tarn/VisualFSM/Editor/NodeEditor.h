#pragma once

#include <cstdint>
#include <vector>

#include <imgui.h>
#include <tsl/robin_map.h>

namespace Tarn::VisualFSM {

/**
 * The node-graph widget of the state-machine editor, drawn with ImGui draw lists inside the
 * current window. Immediate mode: every frame the caller submits nodes (with a title bar and
 * input and output attributes laid out by ordinary ImGui widgets) and links between attributes
 * between `begin` and `end`; `end` draws the links and the grid, and turns this frame's pointer
 * input into node drags, panning, selection and link gestures, which the caller reads right
 * after `end` (`isLinkStarted`, `isLinkDropped`, `isLinkCreated`).
 *
 * Positions: a node's position lives in grid space; screen = canvas origin + (grid + panning) *
 * zoom. Node sizes are kept in grid units. Left-drag on a node moves the selected nodes, on a pin
 * draws a link, on empty canvas draws a selection box; the middle button (or the left one while
 * the pan modifier is held) pans.
 *
 * One editor is current at a time (`Current`), like an ImGui context. Main thread only.
 */
class NodeEditor {
public:
    enum Color : int {
        ColorNodeBackground,
        ColorNodeBackgroundHovered,
        ColorNodeBackgroundSelected,
        ColorNodeOutline,
        ColorTitleBar,
        ColorTitleBarHovered,
        ColorTitleBarSelected,
        ColorLink,
        ColorLinkHovered,
        ColorLinkSelected,
        ColorPin,
        ColorPinHovered,
        ColorGridBackground,
        ColorGridLine,
        ColorBoxSelector,
        ColorBoxSelectorOutline,
        ColorCount
    };

    enum PinShape : int { PinCircleFilled, PinTriangleFilled };

    struct Style {
        float gridSpacing = 24.0f;
        float nodeCornerRounding = 4.0f;
        ImVec2 nodePadding{8.0f, 8.0f};
        float nodeBorderThickness = 1.0f;
        float linkThickness = 3.0f;
        float linkLineSegmentsPerLength = 0.1f;
        float linkHoverDistance = 10.0f;
        float pinRadius = 4.0f;
        float pinHoverRadius = 10.0f;
        ImU32 colors[ColorCount] = {IM_COL32(50, 50, 50, 255),   IM_COL32(75, 75, 75, 255),
                                    IM_COL32(75, 75, 75, 255),   IM_COL32(100, 100, 100, 255),
                                    IM_COL32(41, 74, 122, 255),  IM_COL32(66, 150, 250, 255),
                                    IM_COL32(66, 150, 250, 255), IM_COL32(61, 133, 224, 200),
                                    IM_COL32(66, 150, 250, 255), IM_COL32(66, 150, 250, 255),
                                    IM_COL32(53, 150, 250, 180), IM_COL32(53, 150, 250, 255),
                                    IM_COL32(40, 40, 50, 200),   IM_COL32(200, 200, 200, 40),
                                    IM_COL32(61, 133, 224, 30),  IM_COL32(61, 133, 224, 150)};
    };

    static constexpr float kMinZoom = 0.1f;
    static constexpr float kMaxZoom = 10.0f;
    /// Below this zoom node contents are not laid out (their text would be a few pixels high).
    static constexpr float kMinContentZoom = 0.4f;

    NodeEditor() = default;
    NodeEditor(const NodeEditor&) = delete;
    NodeEditor& operator=(const NodeEditor&) = delete;

    /// The current editor, or null.
    static NodeEditor* Current();
    static void SetCurrent(NodeEditor* editor);

    // ---- Frame ---------------------------------------------------------------------------------
    /// Starts the canvas over the rest of the current window's content region.
    void begin();
    /// Draws links and the grid and handles this frame's pointer input.
    void end();

    /**
     * Starts a node. Returns whether its content is to be submitted: false when the node lies
     * outside the canvas or the zoom is too small for its text to be read. The caller then skips
     * its ImGui widgets but still declares its attributes; the node keeps the size and pin places
     * of its last layout, and its background, title bar and pins are drawn from them.
     */
    bool beginNode(int id);
    void endNode();
    void beginTitleBar();
    void endTitleBar();
    void beginInputAttribute(int id, PinShape shape = PinCircleFilled);
    void endInputAttribute();
    void beginOutputAttribute(int id, PinShape shape = PinCircleFilled);
    void endOutputAttribute();
    /// A link from one attribute to another (drawn by `end`, skipped when an end is missing).
    void link(int id, int startAttribute, int endAttribute);

    void pushColor(Color color, ImU32 value);
    void popColor(int count = 1);
    void pushNodeBorderThickness(float thickness);
    void popNodeBorderThickness(int count = 1);
    Style& style() { return mStyle; }
    /// When set, the left button pans the canvas while this returns true (the emulated middle
    /// button); null: only the middle button pans.
    bool (*panModifier)() = nullptr;

    // ---- Nodes ---------------------------------------------------------------------------------
    bool hasNode(int id) const { return mNodes.find(id) != mNodes.end(); }
    /// The node's size in grid units as last laid out (0, 0 before its first frame).
    ImVec2 nodeDimensions(int id) const;
    ImVec2 nodeGridPos(int id) const;
    /// Moves the node (making it known when it was not).
    void setNodeGridPos(int id, ImVec2 position);
    void setNodeScreenPos(int id, ImVec2 position);
    /// Forgets every node and the selection (another graph is about to be shown).
    void clearNodes();

    // ---- Gestures (valid after `end` of the frame they happened in) ------------------------------
    bool isLinkStarted(int* attribute) const;
    /// A link drag released over no attribute it can connect to.
    bool isLinkDropped(int* attribute) const;
    /// A link drag released over an attribute of the other kind; the start is the pin the drag
    /// began at.
    bool isLinkCreated(int* startAttribute, int* endAttribute) const;
    /// The screen position of an attribute's pin as laid out in the last frame; false when the
    /// attribute was not submitted.
    bool pinPosition(int attribute, ImVec2* position) const;
    /// The node under the pointer in the last frame, or -1.
    int hoveredNode() const { return mHoveredNode; }

    // ---- Selection -----------------------------------------------------------------------------
    const std::vector<int>& selectedNodes() const { return mSelectedNodes; }
    const std::vector<int>& selectedLinks() const { return mSelectedLinks; }
    bool isLinkSelected(int id) const;
    bool isNodeSelected(int id) const;
    void clearLinkSelection(int id);
    void clearLinkSelection() { mSelectedLinks.clear(); }
    void clearNodeSelection() { mSelectedNodes.clear(); }
    void selectNode(int id);

    // ---- View ----------------------------------------------------------------------------------
    float zoom() const { return mZoom; }
    /// Sets the zoom (clamped to 0.1..10) keeping the grid point under the screen point fixed.
    void setZoom(float zoom, ImVec2 screenCenter);
    /// Sets the zoom (clamped) without moving the panning.
    void setZoom(float zoom);
    ImVec2 panning() const { return mPanning; }
    void setPanning(ImVec2 panning) { mPanning = panning; }
    /// The canvas rectangle in screen space (the last one begun, or the one set).
    ImVec2 canvasMin() const { return mCanvasMin; }
    ImVec2 canvasMax() const { return mCanvasMax; }
    ImVec2 canvasSize() const {
        return ImVec2(mCanvasMax.x - mCanvasMin.x, mCanvasMax.y - mCanvasMin.y);
    }
    void setCanvas(ImVec2 min, ImVec2 max);
    /// Left and top edges inside, right and bottom outside.
    bool canvasContains(ImVec2 screen) const;
    ImVec2 gridToScreen(ImVec2 grid) const;
    ImVec2 screenToGrid(ImVec2 screen) const;

    /// Statistics of the last frame: nodes and links drawn (the rest lay outside the canvas).
    int drawnNodes() const { return mDrawnNodes; }
    int drawnLinks() const { return mDrawnLinks; }

private:
    struct Node {
        ImVec2 position{0.0f, 0.0f}; // grid space
        ImVec2 size{0.0f, 0.0f};     // grid units
        float titleHeight = 0.0f;    // grid units
        std::uint64_t frame = 0;     // the last frame it was submitted in
        /// Attribute and the centre of its row below the node's top (grid units), as last laid out.
        std::vector<std::pair<int, float>> pinRows;
    };
    struct Pin {
        int attribute = 0;
        int node = 0;
        bool output = false;
        PinShape shape = PinCircleFilled;
        float top = 0.0f, bottom = 0.0f; // screen y of the attribute's row
        ImVec2 position{0.0f, 0.0f};     // screen, set by endNode
    };
    struct LinkRecord {
        int id = 0;
        int start = 0;
        int end = 0;
        ImU32 colors[3] = {0, 0, 0};
    };
    struct NodeRect {
        int id = 0;
        ImVec2 min, max;
        ImVec2 titleMax;
    };
    enum class Drag { None, Nodes, Link, Box, Pan };
    /// Attribute ids keep the pin in the low bits: mix before the power-of-two buckets.
    struct IdHash {
        std::size_t operator()(int id) const {
            std::uint64_t x = static_cast<std::uint32_t>(id);
            x = (x ^ (x >> 16)) * 0x45d9f3bull;
            x = (x ^ (x >> 16)) * 0x45d9f3bull;
            return static_cast<std::size_t>(x ^ (x >> 16));
        }
    };

    ImU32 color(Color which) const { return mStyle.colors[which]; }
    void drawGrid(ImDrawList* drawList) const;
    void drawLink(ImDrawList* drawList, const ImVec2& a, const ImVec2& b, ImU32 colour) const;
    /// The ends of a link, its bend and its bounding box; false when an end was not submitted.
    bool linkGeometry(const LinkRecord& record, ImVec2* a, ImVec2* b, float* bend, ImVec2* lo,
                      ImVec2* hi) const;
    static float BezierDistance(const ImVec2& point, const ImVec2& a, const ImVec2& b, float bend,
                                int segments);
    void handleInput();
    int pinAt(ImVec2 screen) const;

    Style mStyle;
    std::vector<std::pair<Color, ImU32>> mColorStack;
    std::vector<float> mBorderStack;

    tsl::robin_map<int, Node, IdHash> mNodes;
    tsl::robin_map<int, std::size_t, IdHash> mPinIndex; // attribute -> mPins index
    std::vector<Pin> mPins;
    std::vector<LinkRecord> mLinks;
    std::vector<NodeRect> mNodeRects; // drawn nodes, in drawing order
    std::vector<int> mSelectedNodes;
    std::vector<int> mSelectedLinks;

    ImDrawListSplitter mSplitter;
    ImDrawList* mDrawList = nullptr;
    ImVec2 mCanvasMin{0.0f, 0.0f};
    ImVec2 mCanvasMax{0.0f, 0.0f};
    ImVec2 mPanning{0.0f, 0.0f};
    float mZoom = 1.0f;
    std::uint64_t mFrame = 0;
    bool mCanvasHovered = false;

    // the node being submitted
    int mNodeId = -1;
    Node* mNode = nullptr;
    ImVec2 mNodeOrigin{0.0f, 0.0f};
    bool mNodeContent = true;
    float mTitleBottom = -1.0f;
    std::size_t mNodeFirstPin = 0;
    int mAttribute = 0;
    bool mAttributeOutput = false;
    PinShape mAttributeShape = PinCircleFilled;
    float mSavedFontScale = 1.0f;

    // gestures
    Drag mDrag = Drag::None;
    int mDragPin = -1; // attribute a link drag started at
    ImVec2 mBoxStart{0.0f, 0.0f};
    int mHoveredNode = -1;
    int mHoveredLink = -1;
    int mHoveredPin = -1;
    bool mLinkStarted = false;
    bool mLinkDropped = false;
    bool mLinkCreated = false;
    int mEventStart = 0;
    int mEventEnd = 0;
    int mDrawnNodes = 0;
    int mDrawnLinks = 0;
};

} // namespace Tarn::VisualFSM
