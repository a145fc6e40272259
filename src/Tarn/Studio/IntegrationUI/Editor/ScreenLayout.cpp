/*
 * Places the four scene views and the UI screen inside the window. A mode number picks an entry of
 * a fixed table, the entry names layout cells, and the pixel rectangles of those cells become the
 * views' viewports. The mode, the mode last applied and a dirty flag are shared through
 * GlobalContext: fitting the node "screen" only records the new rectangle and raises the flag, and
 * the next post-render update computes the cells and resizes the views. The nodes have to be
 * created before that, since later calls look them up by name and skip what they don't find.
 */
#include "Tarn/Studio/IntegrationUI/Editor/ScreenLayout.h"

#include "Tarn/Window/Application.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Core/RunnableQueue.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Window/Layout.h"
#include "Tarn/Window/LayoutNode.h"
#include "Tarn/Window/Window.h"
#include "Tarn/Window/WindowNode.h"
#include "Tarn/Window/WindowManager.h"

#include <cmath>
#include <mutex>

namespace Tarn::Studio::IntegrationUI {

namespace {

// While these bits are set, a node's offset and size are fractions of its parent. FitScreenLayout
// clears them on "screen", after which the same setters take pixels.
constexpr std::uint32_t kRelativeBits = LayoutNode::REL_OFFSET_X | LayoutNode::REL_OFFSET_Y |
                                        LayoutNode::REL_WIDTH | LayoutNode::REL_HEIGHT;
constexpr std::uint64_t kActiveBit = 0x40;
constexpr std::uint64_t kChangedBit = 0x20;

// The 1, 2h, 2v and 4 sets divide the same area and overlap, so a mode can mix them: mode 4 takes
// the left half from 2v and both right quarters from 4. Since y counts from the bottom, y = 0.5 is
// the upper half.
const std::array<ScreenLayoutCell, 9> kCells = {{
        {"screen.1$0", 0.0f, 0.0f, 1.0f, 1.0f},
        {"screen.2h$0", 0.0f, 0.5f, 1.0f, 0.5f},
        {"screen.2h$1", 0.0f, 0.0f, 1.0f, 0.5f},
        {"screen.2v$0", 0.0f, 0.0f, 0.5f, 1.0f},
        {"screen.2v$1", 0.5f, 0.0f, 0.5f, 1.0f},
        {"screen.4$0", 0.0f, 0.5f, 0.5f, 0.5f},
        {"screen.4$1", 0.5f, 0.5f, 0.5f, 0.5f},
        {"screen.4$2", 0.0f, 0.0f, 0.5f, 0.5f},
        {"screen.4$3", 0.5f, 0.0f, 0.5f, 0.5f},
}};

/// The main engine window's layout (the window showing the main screen).
Layout* MainLayout() {
    Screen* main = GlobalContext::Instance().GetMainScreen();
    if (main == nullptr) return nullptr;
    WindowNode* node = main->getWindowNode();
    if (node != nullptr && node->getWindow() != nullptr) return node->getWindow()->getLayout();
    return nullptr;
}

/// The layout of the window the main screen will join: before the window nodes exist, the
/// first window of the context's window manager.
Layout* StartUpLayout() {
    if (Layout* layout = MainLayout()) return layout;
    Context* context = GlobalContext::Instance().GetEngineContext();
    if (context == nullptr || context->getWindowManager() == nullptr) return nullptr;
    Tarn::Window* window = context->getWindowManager()->getWindow(0);
    return window != nullptr ? window->getLayout() : nullptr;
}

// Marks an object only when its state really flips, so applying the same mode again leaves the
// flags alone.
void SetActiveMarked(Base& object, bool active) {
    if (object.isActive() == active) return;
    object.setActive(active);
    object.addFlags(kChangedBit);
}

} // namespace

ScreenLayoutMode GetScreenLayoutMode(int mode) {
    ScreenLayoutMode result;
    // Appends in call order. The array holds four placements, which mode 6 fills completely, so a
    // longer mode needs a larger array.
    auto place = [&result](int view, const char* cell, int projection) {
        result.placements[static_cast<std::size_t>(result.placementCount++)] = {view, cell,
                                                                                projection};
    };
    result.known = true;
    switch (mode) {
    // activeViews stays 0, which switches every view off, yet view 0 still gets the full cell's
    // size and its projection.
    case -1: place(0, "screen.1$0", 0); break;
    case 0:
        result.activeViews = 0x1;
        place(0, "screen.1$0", 0);
        break;
    case 1:
        result.activeViews = 0x2;
        place(1, "screen.1$0", 1);
        break;
    case 2:
        result.activeViews = 0x3;
        place(0, "screen.2v$0", 0);
        place(1, "screen.2v$1", 1);
        break;
    case 3:
        result.activeViews = 0x3;
        place(0, "screen.2h$0", 0);
        place(1, "screen.2h$1", 1);
        break;
    // View 0 fills the left half, with view 1 above view 2 on the right. Mode 5 stacks views 0 and
    // 2 on the left and gives view 1 the right half.
    case 4:
        result.activeViews = 0x7;
        place(0, "screen.2v$0", 0);
        place(1, "screen.4$1", 1);
        place(2, "screen.4$3", 1);
        break;
    case 5:
        result.activeViews = 0x7;
        place(0, "screen.4$0", 0);
        place(2, "screen.4$2", 1);
        place(1, "screen.2v$1", 1);
        break;
    case 6:
        result.activeViews = 0xF;
        place(0, "screen.4$0", 0);
        place(1, "screen.4$1", 1);
        place(2, "screen.4$2", 1);
        place(3, "screen.4$3", 1);
        break;
    // With known false, ApplyScreenLayoutMode leaves the views' active states and sizes as they
    // were.
    default: result.known = false; break;
    }
    return result;
}

const std::array<ScreenLayoutCell, 9>& ScreenLayoutCells() { return kCells; }

PixelRect DockRectToPixels(float minX, float minY, float maxX, float maxY, float displayHeight,
                           float scaleX, float scaleY) {
    // The lower edge in pixels comes from maxY, because the UI's y grows downwards. With
    // displayHeight 1000, minY 100, maxY 900 and scaleY 2, y is (1000 - 900) * 2 = 200 and the
    // height is 1600.
    return {minX * scaleX, (displayHeight - maxY) * scaleY, (maxX - minX) * scaleX,
            (maxY - minY) * scaleY};
}

bool ScreenRectChanged(const PixelRect& a, const PixelRect& b) {
    // Written as a negated "all close" test, so a NaN in either rectangle counts as a change.
    return !(std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f &&
             std::fabs(a.width - b.width) < 1e-4f && std::fabs(a.height - b.height) < 1e-4f);
}

std::array<Screen*, 4> GetViewScreens() {
    std::array<Screen*, 4> views{};
    Screen* main = GlobalContext::Instance().GetMainScreen();
    if (main == nullptr) return views;
    const std::vector<Screen*>* group = main->getGroup();
    // Without a group the main screen stands alone as view 0, and the other three entries stay
    // null.
    if (group == nullptr) {
        views[0] = main;
        return views;
    }
    for (std::size_t i = 0; i < views.size() && i < group->size(); ++i) views[i] = (*group)[i];
    return views;
}

void InitializeScreenLayoutNodes() {
    Layout* layout = StartUpLayout();
    if (layout == nullptr) return;
    LayoutNode* root = layout->getRoot();
    auto makeNode = [layout](const char* name, LayoutNode* parent, float x, float y, float w,
                             float h) {
        auto* node = new LayoutNode(layout, name);
        node->setParent(parent);
        node->setOffset(x, y);
        node->setSize(w, h);
        node->setFlags(0xB00, false);
        node->setFlags(0x001 | kRelativeBits, true);
        return node;
    };
    LayoutNode* screen = makeNode("screen", root, 0.0f, 0.0f, 1.0f, 1.0f);
    // All nine cells are children of "screen" with relative sizes, so moving or resizing that one
    // node carries them along.
    for (const ScreenLayoutCell& cell : kCells) {
        makeNode(cell.name, screen, cell.x, cell.y, cell.width, cell.height);
    }
    if (Context* context = GlobalContext::Instance().GetEngineContext()) {
        context->getPostRenderQueue().post(
                TemplateRunnable<>::create([] { UpdateScreenLayout(); }));
    }
    // Runs at once as well, so the views have their places before the posted task first runs.
    UpdateScreenLayout();
}

void UpdateScreenLayout() {
    GlobalContext& global = GlobalContext::Instance();
    Layout* layout = StartUpLayout();
    LayoutNode* root = layout != nullptr ? layout->peekRoot() : nullptr;
    const Application& application = Application::Get();
    const int drawableWidth = application.getDrawableWidth();
    const int drawableHeight = application.getDrawableHeight();
    const int rootWidth = root != nullptr ? static_cast<int>(root->getOuter().width) : 0;
    const int rootHeight = root != nullptr ? static_cast<int>(root->getOuter().height) : 0;
    const int last = global.GetInt(GlobalOption::ScreenLayoutModeLast, -1);
    const int mode = global.GetInt(GlobalOption::ScreenLayoutMode, -1);
    // Root sizes are cut to whole pixels before comparing. A missing root counts as 0 x 0, so
    // while the drawable has a size the work is repeated each time until a layout exists.
    if (rootWidth == drawableWidth && rootHeight == drawableHeight && last == mode &&
        !global.GetFlag(GlobalFlag::ScreenLayoutDirty, true)) {
        return;
    }
    if (layout != nullptr) {
        for (LayoutNode* node : layout->getNodes()) node->setFlags(LayoutNode::FLAG_CHANGED, false);
        if (root != nullptr) {
            // This has to come before ApplyScreenLayoutMode, which reads the rectangles computed
            // here from the cells.
            root->layout({0.0f, 0.0f, static_cast<float>(drawableWidth),
                          static_cast<float>(drawableHeight)});
        }
    }
    global.SetInt(GlobalOption::ScreenLayoutModeLast, mode);
    global.ClearFlag(GlobalFlag::ScreenLayoutDirty);
    ApplyScreenLayoutMode();
}

void ApplyScreenLayoutMode() {
    GlobalContext& global = GlobalContext::Instance();
    const ScreenLayoutMode mode =
            GetScreenLayoutMode(global.GetInt(GlobalOption::ScreenLayoutMode, -1));
    const std::array<Screen*, 4> views = GetViewScreens();
    Layout* layout = StartUpLayout();
    if (mode.known) {
        for (std::size_t i = 0; i < views.size(); ++i) {
            // Bit i belongs to view i: 0x7 turns views 0, 1 and 2 on and view 3 off.
            if (views[i] != nullptr) SetActiveMarked(*views[i], (mode.activeViews >> i) & 1u);
        }
        for (int i = 0; i < mode.placementCount; ++i) {
            const ScreenLayoutPlacement& placement = mode.placements[static_cast<std::size_t>(i)];
            Screen* view = views[static_cast<std::size_t>(placement.view)];
            LayoutNode* cell = layout != nullptr ? layout->find(placement.cell) : nullptr;
            if (view == nullptr || cell == nullptr) continue;
            const LayoutNode::Rect& r = cell->getOuter();
            Screen::Projection projection;
            projection.kind = placement.projection;
            projection.fovDirection = 3;
            projection.fov = 45.0;
            // An 800 x 600 cell at (0, 0) gives a view at (1, 1) of 798 x 598, which leaves a
            // two-pixel gap between neighbouring views.
            view->resize(r.x + 1.0f, r.y + 1.0f, r.width - 2.0f, r.height - 2.0f, projection);
        }
    }
    // The UI takes the root's rectangle and not that of "screen", so it covers the whole window
    // even when the views are fitted to a smaller area. An unknown mode doesn't prevent this.
    if (global.uiScreen != nullptr && layout != nullptr && layout->peekRoot() != nullptr) {
        const LayoutNode::Rect& r = layout->peekRoot()->getOuter();
        global.uiScreen->setViewport(r.x, r.y, r.width, r.height);
    }
}

void FitScreenLayout(const PixelRect& rect) {
    GlobalContext& global = GlobalContext::Instance();
    // The first fit moves the mode from -1 to 0, which makes the perspective view active. This
    // happens even when the node "screen" is not found.
    if (global.GetInt(GlobalOption::ScreenLayoutMode, -1) == -1)
        global.SetInt(GlobalOption::ScreenLayoutMode, 0);
    Layout* layout = StartUpLayout();
    LayoutNode* screen = layout != nullptr ? layout->find("screen") : nullptr;
    if (screen == nullptr) return;
    const LayoutNode::Rect& current = screen->getOuter();
    // Compares with the rectangle of the last layout pass, so repeated calls with the same area
    // don't raise the dirty flag and force a new layout.
    if (!ScreenRectChanged(rect, {current.x, current.y, current.width, current.height})) return;
    screen->setOffset(rect.x, rect.y);
    screen->setSize(rect.width, rect.height);
    // The values just set are pixels, so the relative bits must go, or they would be read as
    // fractions of the root. The cells below keep theirs.
    screen->setFlags(kRelativeBits, false);
    screen->setFlags(0x001, true);
    global.SetFlag(GlobalFlag::ScreenLayoutDirty);
}

} // namespace Tarn::Studio::IntegrationUI
