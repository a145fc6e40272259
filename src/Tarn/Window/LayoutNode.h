#pragma once

#include <cstdint>
#include <vector>

namespace Tarn {

class Layout;
class WindowNode;

/**
 * One box of a window's Layout. Each value (offset, size, limits, paddings, margins) is either
 * absolute, in pixels, or a fraction of the parent, selected by one flag bit per value. Offsets
 * and margins are fractions of the parent's rectangle; sizes, limits and paddings fractions of
 * the available area (the parent's rectangle less this node's margins).
 *
 * layout() computes the outer rectangle (the node's area; the changed flag tells whether it
 * moved in this pass) and the inner rectangle (what the children share), then lays out the
 * children in the inner rectangle. With the defaults a node fills its parent.
 *
 *     auto* left = new LayoutNode(&layout, "left");
 *     left->setSize(0.25f, 1.0f);                   // relative: a quarter of the width
 *     left->setParent(layout.getRoot());
 *
 * Main thread only.
 */
class LayoutNode {
public:
    struct Rect {
        float x = 0.0f;
        float y = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
    };

    static constexpr std::uint32_t FLAG_VALIDATE = 0x3;
    static constexpr std::uint32_t FLAG_CHANGED = 0x4;
    static constexpr std::uint32_t REL_OFFSET_X = 0x100;
    static constexpr std::uint32_t REL_OFFSET_Y = 0x200;
    static constexpr std::uint32_t REL_WIDTH = 0x400;
    static constexpr std::uint32_t REL_HEIGHT = 0x800;
    static constexpr std::uint32_t REL_MIN_WIDTH = 0x1000;
    static constexpr std::uint32_t REL_MIN_HEIGHT = 0x2000;
    static constexpr std::uint32_t REL_MAX_WIDTH = 0x4000;
    static constexpr std::uint32_t REL_MAX_HEIGHT = 0x8000;
    static constexpr std::uint32_t REL_PADDING_LEFT = 0x10000;
    static constexpr std::uint32_t REL_PADDING_RIGHT = 0x20000;
    static constexpr std::uint32_t REL_PADDING_TOP = 0x40000;
    static constexpr std::uint32_t REL_PADDING_BOTTOM = 0x80000;
    static constexpr std::uint32_t REL_MARGIN_LEFT = 0x100000;
    static constexpr std::uint32_t REL_MARGIN_RIGHT = 0x200000;
    static constexpr std::uint32_t REL_MARGIN_TOP = 0x400000;
    static constexpr std::uint32_t REL_MARGIN_BOTTOM = 0x800000;

    // Alignment shifts, applied after sizing.
    static constexpr std::uint8_t ALIGN_HALF_LEFT = 0x1; // left by half the bounded width
    static constexpr std::uint8_t ALIGN_LEFT = 0x2;      // left by the bounded width
    static constexpr std::uint8_t ALIGN_HALF_UP = 0x4;   // up by half the bounded height
    static constexpr std::uint8_t ALIGN_UP = 0x8;        // up by the bounded height

    static constexpr std::size_t kMaxNameLength = 31;

    /// A node with default values, registered with the layout when one is given; a name longer
    /// than 31 characters is cut. A later node of the same name takes over the mapping.
    explicit LayoutNode(Layout* layout, const char* name = nullptr);
    /// Leaves the layout and the parent; the children lose their parent.
    ~LayoutNode();

    LayoutNode(const LayoutNode&) = delete;
    LayoutNode& operator=(const LayoutNode&) = delete;

    /// Lays out this node and its subtree in the parent rectangle.
    void layout(const Rect& parent);

    /// Moves the node in the tree (null takes it out of its parent and its layout). A new parent
    /// in another layout registers the node itself (not its subtree) with that layout.
    void setParent(LayoutNode* parent);
    /// Takes the node out of its parent; with descendants also out of its layout, and every node
    /// below it out of the layout (they keep their parent links).
    void detach(bool withDescendants);
    /// Takes the node out of its layout (the node list and its name mapping).
    void unregister();

    // --- values (a size or limit change validates at the next layout) ------------------------

    void setOffset(float x, float y) noexcept {
        mOffsetX = x;
        mOffsetY = y;
    }
    void setSize(float width, float height) noexcept;
    void setMinSize(float width, float height) noexcept;
    void setMaxSize(float width, float height) noexcept;
    void setPadding(float left, float right, float bottom, float top) noexcept;
    void setMargin(float left, float right, float bottom, float top) noexcept;
    void setAlignment(std::uint8_t alignment) noexcept { mAlignment = alignment; }
    /// Sets or clears flag bits (the REL_ bits choose relative values).
    void setFlags(std::uint32_t bits, bool on) noexcept {
        mFlags = on ? (mFlags | bits) : (mFlags & ~bits);
    }

    float getWidth() const noexcept { return mWidth; }
    float getHeight() const noexcept { return mHeight; }
    float getMinWidth() const noexcept { return mMinWidth; }
    float getMinHeight() const noexcept { return mMinHeight; }
    float getMaxWidth() const noexcept { return mMaxWidth; }
    float getMaxHeight() const noexcept { return mMaxHeight; }
    std::uint32_t getFlags() const noexcept { return mFlags; }
    bool isChanged() const noexcept { return (mFlags & FLAG_CHANGED) != 0; }
    void clearChanged() noexcept { mFlags &= ~FLAG_CHANGED; }

    const Rect& getOuter() const noexcept { return mOuter; }
    const Rect& getInner() const noexcept { return mInner; }

    const char* getName() const noexcept { return mName; }
    std::uint64_t getCreationIndex() const noexcept { return mCreationIndex; }
    Layout* getLayout() const noexcept { return mLayout; }
    LayoutNode* getParent() const noexcept { return mParent; }
    const std::vector<LayoutNode*>& getChildren() const noexcept { return mChildren; }
    /// The topmost ancestor (the node itself when it has no parent).
    LayoutNode* getTopmost() noexcept;

    WindowNode* getOwner() const noexcept { return mOwner; }
    void setOwner(WindowNode* owner) noexcept { mOwner = owner; }

private:
    friend class Layout;

    /// Registers with the layout (null: stays unregistered).
    void registerWith(Layout* layout);
    /// Leaves the parent's children (first occurrence) and clears the parent.
    void leaveParent();

    char mName[kMaxNameLength + 1] = {};
    std::uint64_t mCreationIndex = 0;
    Layout* mLayout = nullptr;
    WindowNode* mOwner = nullptr;
    float mOffsetX = 0.0f;
    float mOffsetY = 0.0f;
    float mWidth = 1.0f;
    float mHeight = 1.0f;
    float mMinWidth = 0.0f;
    float mMinHeight = 0.0f;
    float mMaxWidth;
    float mMaxHeight;
    float mPaddingLeft = 0.0f;
    float mPaddingRight = 0.0f;
    float mPaddingBottom = 0.0f;
    float mPaddingTop = 0.0f;
    float mMarginLeft = 0.0f;
    float mMarginRight = 0.0f;
    float mMarginBottom = 0.0f;
    float mMarginTop = 0.0f;
    std::uint8_t mAlignment = 0;
    LayoutNode* mParent = nullptr;
    std::vector<LayoutNode*> mChildren; // not owned
    Rect mOuter;
    Rect mInner;
    std::uint32_t mFlags = 0xC03; // relative size, validate
};

} // namespace Tarn
