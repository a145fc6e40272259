#include "Tarn/Studio/IntegrationUI/Docking/DockLayout.h"

#include "Tarn/Studio/IntegrationUI/Docking/BuiltInPanels.h"

#include "Tarn/Studio/Command/Localize.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Tarn::Studio::IntegrationUI {

namespace {
constexpr const char* kRegionNames[DockRegionCount] = {"root", "left", "right",
                                                       "down", "up",   "center"};
constexpr float kSideShare = 0.2f;    // left and right regions: share of the width
constexpr float kBottomShare = 0.25f; // down and up regions: share of the height
} // namespace

const char* DockRegionName(int region) {
    return region >= 0 && region < DockRegionCount ? kRegionNames[region] : "";
}

DockLayout& DockLayout::Get() {
    static DockLayout layout;
    return layout;
}

unsigned DockLayout::addGroup(int region, int count) {
    if (region < 0 || region >= DockRegionCount) return 0;
    DockGroup group;
    group.index = static_cast<int>(groups[region].size());
    char name[64];
    std::snprintf(name, sizeof name, "dock.window.%s$%d", kRegionNames[region], group.index);
    group.id = ImHashStr(name);
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "dock.window.%s$%d@%d", kRegionNames[region], i,
                      group.index);
        group.windows.push_back(ImHashStr(name));
    }
    groups[region].push_back(group);
    return group.id;
}

unsigned BuildDockWindowName(DockLayout& layout, int region, int count) {
    return layout.addGroup(region, count);
}

unsigned DockLayout::slot(int region, int group, int window) const {
    if (region < 0 || region >= DockRegionCount) return 0;
    if (group < 0 || group >= static_cast<int>(groups[region].size())) return 0;
    const DockGroup& g = groups[region][static_cast<std::size_t>(group)];
    return window >= 0 && window < static_cast<int>(g.windows.size())
                   ? g.windows[static_cast<std::size_t>(window)]
                   : 0;
}

void DockLayout::buildInitialLayout() {
    if (initialized) return;
    initialized = true;
    char name[64];
    std::snprintf(name, sizeof name, "dock.layout.%s", kRegionNames[DockRoot]);
    rootId = ImHashStr(name);
    if (groups[DockLeft].empty()) {
        addGroup(DockLeft, 1);
        addGroup(DockLeft, 1);
    }
    if (groups[DockRight].empty()) addGroup(DockRight, 1);
    if (groups[DockDown].empty()) addGroup(DockDown, 2);
}

void AddBuiltInPanels(DockLayout& layout, std::function<void()> message) {
    layout.buildInitialLayout();
    for (const BuiltInPanel& e : BuiltInPanels()) {
        DockPanel panel;
        panel.icon = e.icon;
        panel.title = e.title;
        panel.key = e.key;
        panel.target = BuiltInPanelSlot(layout, e);
        if (std::strcmp(e.key, "window.message") == 0) panel.content = message;
        layout.addPanel(std::move(panel));
    }
}

void DockLayout::addPanel(DockPanel panel) { mPanels.push_back(std::move(panel)); }

DockPanel* DockLayout::findPanel(const std::string& key) {
    for (DockPanel& panel : mPanels)
        if (panel.key == key) return &panel;
    return nullptr;
}

const DockPlacement* DockLayout::placement(const std::string& key) const {
    auto it = mPlacements.find(key);
    return it == mPlacements.end() ? nullptr : &it->second;
}

int DockLayout::regionOfSlot(unsigned id) const {
    for (int region = 0; region < DockRegionCount; ++region)
        for (const DockGroup& g : groups[region])
            for (unsigned w : g.windows)
                if (w == id) return region;
    return -1;
}

unsigned DockLayout::newLeafId() {
    for (;;) {
        char name[48];
        std::snprintf(name, sizeof name, "dock.node$%u", ++mLeafCounter);
        const unsigned id = ImHashStr(name);
        if (id != 0 && mModel.findLeaf(id) == nullptr && regionOfSlot(id) < 0) return id;
    }
}

void DockLayout::placeDefault(const DockPanel& panel) {
    if (isWindow()) {
        // In a window of its own: a tab of its first node, or the node that fills the window.
        std::vector<DockModel::LeafArea> leaves;
        mModel.layout(DockRoot, {}, leaves);
        if (leaves.empty()) {
            const unsigned id = newLeafId();
            mModel.appendLeaf(DockRoot, id);
            mModel.addTab(id, panel.key);
        } else {
            mModel.remove(panel.key);
            mModel.addTab(leaves.front().leaf->id, panel.key);
        }
        return;
    }
    const int region = regionOfSlot(panel.target);
    if (panel.target == 0 || !DockModel::IsDockable(region)) {
        mModel.makeFloating(panel.key);
        return;
    }
    if (mModel.findLeaf(panel.target) == nullptr) mModel.appendLeaf(region, panel.target);
    if (!mModel.addTab(panel.target, panel.key)) mModel.makeFloating(panel.key);
}

void DockLayout::redock(const std::string& key) {
    mModel.remove(key);
    mFloatKept.erase(key);
}

void DockLayout::dockInto(const std::string& key, unsigned id) { mDockRequests[key] = id; }

void DockLayout::requestPlacement(const std::string& key, const PanelRequest& request) {
    PanelRequest& pending = mRequests[key];
    if (request.size) {
        pending.size = true;
        pending.width = request.width;
        pending.height = request.height;
    }
    if (request.position) {
        pending.position = true;
        pending.x = request.x;
        pending.y = request.y;
    }
    pending.focus = pending.focus || request.focus;
}

void DockLayout::floatAt(const std::string& key, float x, float y, float width, float height) {
    mModel.makeFloating(key);
    mFloatKept.insert(key);
    PanelRequest request;
    request.size = request.position = true;
    request.x = x;
    request.y = y;
    request.width = width;
    request.height = height;
    requestPlacement(key, request);
}

std::vector<std::string> DockLayout::shownKeys() const {
    std::vector<std::string> keys;
    for (int region = 0; region < DockRegionCount; ++region) {
        std::vector<DockModel::LeafArea> leaves;
        const_cast<DockModel&>(mModel).layout(region, {}, leaves);
        for (const DockModel::LeafArea& leaf : leaves)
            keys.push_back(leaf.leaf->tabs[static_cast<std::size_t>(leaf.leaf->selected)]);
    }
    return keys;
}

void DockLayout::restoreWindow(const DockWindowRecord& record) {
    mModel.clear();
    auto listed = [&record](const std::string& key) {
        return std::find(record.keys.begin(), record.keys.end(), key) != record.keys.end();
    };
    if (!record.tree.empty()) {
        mModel.restore(record.tree);
        mModel.prune(listed);
    }
    // Panels the tree does not place (a file of an earlier version names only the keys) are
    // tabs of the first node, in their order.
    for (const std::string& key : record.keys) {
        if (mModel.leafOf(key) != nullptr || mModel.isFloating(key)) continue;
        DockPanel panel;
        panel.key = key;
        placeDefault(panel);
    }
    placeRestored();
}

void DockLayout::fillRecord(DockWindowRecord& record) const {
    record.keys.clear();
    for (const std::string& key : mModel.placedKeys()) {
        const DockPanel* panel = const_cast<DockLayout*>(this)->findPanel(key);
        if (panel == nullptr || panel->shown) record.keys.push_back(key);
    }
    record.tree = mModel.serialise();
}
void DockLayout::detach(const std::string& key) {
    mModel.remove(key);
    mFloatKept.erase(key);
    if (mDragged == key) mDragged.clear();
}

void DockLayout::undock(const std::string& key, float offsetX, float offsetY) {
    mModel.makeFloating(key);
    mTornOff = key;
    mTearOffsetX = offsetX;
    mTearOffsetY = offsetY;
}

bool DockLayout::dockAt(const std::string& key, const DockTarget& target) {
    if (!mModel.dock(key, target, newLeafId())) return false;
    mFloatKept.erase(key);
    if (const DockNode* leaf = mModel.leafOf(key)) mSelectRequest[leaf->id] = key;
    return true;
}

DockTarget DockLayout::targetAt(float x, float y) { return mModel.hitTest(mDropRects, x, y); }

void DockLayout::showExternalDrop(float x, float y) {
    mExternalDrop = true;
    mExternalX = x;
    mExternalY = y;
}

void DockLayout::resetLayout() {
    mModel.clear();
    mSlotOfPanel.clear();
    mSelectRequest.clear();
    mRequests.clear();
    mDockRequests.clear();
    mFloatKept.clear();
    mEdgeDragged = -1;
    mRestoredWindows.clear();
    mTornOff.clear();
    mDragged.clear();
    mReadText.clear();
    mFileApplied = true;
}

std::vector<DockWindowRecord> DockLayout::takeRestoredWindows() {
    std::vector<DockWindowRecord> windows = std::move(mRestoredWindows);
    mRestoredWindows.clear();
    return windows;
}

void DockLayout::reset() {
    for (auto& list : groups) list.clear();
    rootId = 0;
    initialized = false;
    mPanels.clear();
    resetLayout();
    mPlacements.clear();
    windowsProvider = nullptr;
}

std::string DockTitleLabel(const DockPanel& panel) {
    if (!panel.label.empty()) return panel.label;
    return panel.icon + "  " + Localize(panel.title.c_str()) + "###" + panel.key;
}

void DockLayout::render(float x, float y, float width, float height) {
    if (isWindow()) {
        Area areas[DockRegionCount];
        areas[DockRoot] = {x, y, width, height, false, {}};
        render(areas);
        return;
    }
    const float side = width * kSideShare;
    const float band = height * kBottomShare;
    const Area areas[DockRegionCount] = {
            {x, y, width, height, false, {}},
            {x, y, side, height, false, {}},
            {x + width - side, y, side, height, false, {}},
            {x + side, y + height - band, width - 2 * side, band, true, {}},
            {x + side, y, width - 2 * side, band, true, {}},
            {x + side, y + band, width - 2 * side, height - 2 * band, false, {}},
    };
    render(areas);
}

// The layout read from the file is taken in at the first render, once every panel (the
// expansions' too) is known: entries of panels that no longer exist are dropped.
void DockLayout::applyFileOnce() {
    if (mFileApplied) return;
    mFileApplied = true;
    auto known = [this](const std::string& key) { return findPanel(key) != nullptr; };
    if (!mReadText.empty()) {
        mModel.restore(mReadText);
        mReadText.clear();
        mModel.prune(known);
        mRestoredWindows = std::move(mModel.windows);
        mModel.windows.clear();
        placeRestored();
    }
    // A file of an earlier version names each panel's slot (0: a window of its own).
    for (const DockPanel& panel : mPanels) {
        auto saved = mSlotOfPanel.find(panel.key);
        if (saved == mSlotOfPanel.end() || mModel.leafOf(panel.key) != nullptr) continue;
        if (saved->second == 0) {
            mModel.makeFloating(panel.key);
            continue;
        }
        const int region = regionOfSlot(saved->second);
        if (!DockModel::IsDockable(region)) continue;
        if (mModel.findLeaf(saved->second) == nullptr) mModel.appendLeaf(region, saved->second);
        mModel.addTab(saved->second, panel.key);
    }
    mSlotOfPanel.clear();
}

// The tabs a restored tree shows are selected when first drawn.
void DockLayout::placeRestored() {
    for (int region = 0; region < DockRegionCount; ++region) {
        std::vector<DockModel::LeafArea> laid;
        mModel.layout(region, {}, laid);
        for (const auto& leaf : laid)
            mSelectRequest[leaf.leaf->id] =
                    leaf.leaf->tabs[static_cast<std::size_t>(leaf.leaf->selected)];
    }
}

void DockLayout::settle() {
    applyFileOnce();
    // Panels not shown in this window have no place in it; shown panels without one go to
    // the node asked for, else to their default node.
    for (const DockPanel& panel : mPanels) {
        const bool placed = mModel.leafOf(panel.key) != nullptr || mModel.isFloating(panel.key);
        if (!panel.shown && placed && panel.key != mTornOff) {
            mModel.remove(panel.key);
            mFloatKept.erase(panel.key);
        }
        if (!panel.shown || placed) continue;
        auto asked = mDockRequests.find(panel.key);
        const unsigned id = asked != mDockRequests.end() ? asked->second : 0;
        if (id != 0 && mModel.findLeaf(id) != nullptr) {
            mModel.addTab(id, panel.key);
        } else if (id != 0 && !isWindow() && DockModel::IsDockable(regionOfSlot(id))) {
            mModel.appendLeaf(regionOfSlot(id), id);
            mModel.addTab(id, panel.key);
        } else {
            placeDefault(panel);
        }
        if (const DockNode* leaf = mModel.leafOf(panel.key))
            if (leaf->tabs.size() == 1 || id != 0) mSelectRequest[leaf->id] = panel.key;
    }
    mDockRequests.clear();
}

namespace {

constexpr ImGuiWindowFlags kHostFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                        ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_NoBringToFrontOnFocus;
// The bars between panel areas, and between a region and the scene, are grabbed this wide.
constexpr float kSplitterWidth = 10.0f;
// The smallest region, and the least of the scene that a region dragged wider leaves.
constexpr float kMinRegion = 80.0f, kMinScene = 160.0f;

/// A bar window over a border that the mouse drags; true while it is held. The bar lights up
/// while it is hovered or held, so it shows where it can be taken.
bool DragBar(const char* name, const DockRect& bar, bool vertical) {
    ImGui::SetNextWindowPos(ImVec2(bar.x, bar.y));
    ImGui::SetNextWindowSize(ImVec2(bar.w, bar.h));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::SetNextWindowBgAlpha(0.0f);
    bool held = false;
    if (ImGui::Begin(name, nullptr, kHostFlags | ImGuiWindowFlags_NoScrollbar)) {
        // Above the panel areas it lies over (one made by a later split is drawn above it),
        // but never above a menu or a box.
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        if (g.OpenPopupStack.Size == 0 && g.MovingWindow == nullptr)
            ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        ImGui::InvisibleButton("##bar", ImVec2(bar.w, bar.h));
        held = ImGui::IsItemActive();
        if (ImGui::IsItemHovered() || held) {
            ImGui::SetMouseCursor(vertical ? ImGuiMouseCursor_ResizeNS : ImGuiMouseCursor_ResizeEW);
            const ImU32 colour =
                    ImGui::GetColorU32(held ? ImGuiCol_SeparatorActive : ImGuiCol_SeparatorHovered);
            const ImVec2 a(bar.x + (vertical ? 0.0f : bar.w * 0.5f - 1.5f),
                           bar.y + (vertical ? bar.h * 0.5f - 1.5f : 0.0f));
            const ImVec2 b(vertical ? bar.x + bar.w : a.x + 3.0f,
                           vertical ? a.y + 3.0f : bar.y + bar.h);
            ImGui::GetWindowDrawList()->AddRectFilled(a, b, colour);
        }
    }
    ImGui::End();
    ImGui::PopStyleVar(3);
    return held;
}

} // namespace

void DockLayout::drawLeaf(DockNode& leaf, const DockRect& r, std::string& tearOff) {
    char name[48];
    std::snprintf(name, sizeof name, "##dock.slot.%08X", leaf.id);
    ImGui::SetNextWindowPos(ImVec2(r.x, r.y));
    ImGui::SetNextWindowSize(ImVec2(r.w, r.h));
    // A panel of this node asked to come to the front: its tab is shown and its node focused.
    for (const std::string& key : leaf.tabs) {
        auto request = mRequests.find(key);
        if (request == mRequests.end()) continue;
        if (request->second.focus) {
            ImGui::SetNextWindowFocus();
            mSelectRequest[leaf.id] = key;
        }
        mRequests.erase(request); // a docked panel's size and place are its node's
    }
    if (ImGui::Begin(name, nullptr, kHostFlags)) {
        if (ImGui::BeginTabBar("##tabs", ImGuiTabBarFlags_Reorderable)) {
            ImGuiTabBar* bar = ImGui::GetCurrentContext()->CurrentTabBar;
            std::vector<std::pair<ImGuiID, std::string>> ids;
            const std::vector<std::string> tabs = leaf.tabs; // content may change the model
            bool held = false; // a tab of this bar is held (it may be dragged along it)
            const bool lone = isWindow() && tabs.size() == 1 && mModel.placedKeys().size() == 1;
            for (const std::string& key : tabs) {
                DockPanel* panel = findPanel(key);
                if (panel == nullptr) continue;
                ImGuiTabItemFlags flags = 0;
                auto request = mSelectRequest.find(leaf.id);
                if (request != mSelectRequest.end() && request->second == key)
                    flags |= ImGuiTabItemFlags_SetSelected;
                const std::string label = DockTitleLabel(*panel);
                const bool open = ImGui::BeginTabItem(label.c_str(), nullptr, flags);
                if (bar != nullptr && bar->LastTabItemIdx >= 0)
                    ids.emplace_back(bar->Tabs[bar->LastTabItemIdx].ID, key);
                held = held || ImGui::IsItemActive();
                // A tab pulled off its bar (more than a tab's height above or below it) or out
                // of its node floats; the only panel of a window of its own floats at once (the
                // window migrator then moves the whole window with it).
                const ImVec2 mouse = ImGui::GetIO().MousePos;
                const float reach = ImGui::GetFrameHeight();
                const bool offBar = bar != nullptr && (mouse.y < bar->BarRect.Min.y - reach ||
                                                       mouse.y > bar->BarRect.Max.y + reach);
                if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left) &&
                    (offBar || !r.contains(mouse.x, mouse.y) || lone)) {
                    tearOff = key;
                }
                drawTabMenu(key, leaf, r);
                mPlacements[key] = {leaf.id, r.x, r.y, r.w, r.h, open};
                if (open) {
                    mModel.select(key);
                    if (panel->content) panel->content();
                    ImGui::EndTabItem();
                }
            }
            ImGui::EndTabBar();
            // Tabs reordered by dragging them along the bar keep their order. Otherwise the
            // node's order holds: a bar kept from an earlier node of the same id (a window of
            // the pool used again, a layout read anew) is put in the node's order.
            if (bar != nullptr && ids.size() == leaf.tabs.size()) {
                std::vector<std::string> order;
                for (const ImGuiTabItem& tab : bar->Tabs)
                    for (const auto& [id, key] : ids)
                        if (tab.ID == id) order.push_back(key);
                if (order.size() == leaf.tabs.size() && order != leaf.tabs) {
                    if (held) {
                        for (std::size_t i = 0; i < order.size(); ++i)
                            mModel.moveTab(order[i], static_cast<int>(i));
                    } else {
                        auto rank = [&ids](ImGuiID id) {
                            for (std::size_t i = 0; i < ids.size(); ++i)
                                if (ids[i].first == id) return i;
                            return ids.size();
                        };
                        std::stable_sort(bar->Tabs.begin(), bar->Tabs.end(),
                                         [&rank](const ImGuiTabItem& a, const ImGuiTabItem& b) {
                                             return rank(a.ID) < rank(b.ID);
                                         });
                    }
                }
            }
        }
    }
    ImGui::End();
    mSelectRequest.erase(leaf.id);
}

// A tab's context menu: the panel into a native window of its own (a window of its own that
// holds nothing else has nothing to leave).
void DockLayout::drawTabMenu(const std::string& key, const DockNode& leaf, const DockRect& r) {
    if (!onMoveToNewWindow) return;
    const std::string id = "##dock.tab.menu." + key;
    if (!ImGui::BeginPopupContextItem(id.c_str())) return;
    const bool alone = isWindow() && mModel.placedKeys().size() <= 1;
    const std::string item = std::string(Localize("Move to New Window")) + "###dock.tab.window";
    if (ImGui::MenuItem(item.c_str(), nullptr, false, !alone)) {
        // Where the panel shows now: its node below the tab bar.
        const float bar = ImGui::GetFrameHeight();
        onMoveToNewWindow(key, leaf.tabs.size() > 1 || isWindow()
                                       ? DockRect{r.x, r.y + bar, r.w, std::max(r.h - bar, bar)}
                                       : r);
    }
    ImGui::EndPopup();
}

void DockLayout::drawSplitter(const DockModel::SplitterArea& splitter, int index) {
    // A bar over the border between the two children.
    DockRect bar = splitter.rect;
    if (splitter.split->stacked) {
        bar.y -= kSplitterWidth * 0.5f;
        bar.h = kSplitterWidth;
    } else {
        bar.x -= kSplitterWidth * 0.5f;
        bar.w = kSplitterWidth;
    }
    char name[48];
    std::snprintf(name, sizeof name, "##dock.splitter.%d", index);
    if (!DragBar(name, bar, splitter.split->stacked)) return;
    DockNode* split = splitter.split;
    const ImVec2 delta = ImGui::GetIO().MouseDelta;
    const float room = split->stacked ? splitter.parent.h : splitter.parent.w;
    if (room > 0)
        split->ratio =
                DockModel::ClampRatio(split->ratio + (split->stacked ? delta.y : delta.x) / room);
}

// The inner edges of the left, right and down regions are dragged to size them against the
// scene; the size is kept with the layout.
void DockLayout::drawRegionEdges() {
    if (isWindow()) return;
    const DockRect& all = mRects[DockRoot];
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    bool held = false;
    for (int region : {DockLeft, DockRight, DockDown}) {
        const DockRect& r = mRects[region];
        if (!regionHasPanels(region) || r.w <= 0 || r.h <= 0) continue;
        const bool vertical = region == DockDown;
        DockRect bar = r;
        if (region == DockLeft) bar = {r.x + r.w - kSplitterWidth * 0.5f, r.y, kSplitterWidth, r.h};
        if (region == DockRight) bar = {r.x - kSplitterWidth * 0.5f, r.y, kSplitterWidth, r.h};
        if (region == DockDown) bar = {r.x, r.y - kSplitterWidth * 0.5f, r.w, kSplitterWidth};
        char name[48];
        std::snprintf(name, sizeof name, "##dock.edge.%s", DockRegionName(region));
        if (!DragBar(name, bar, vertical)) continue;
        held = true;
        const float at = vertical ? mouse.y : mouse.x;
        const float now = vertical ? r.h : r.w;
        if (mEdgeDragged != region) {
            mEdgeDragged = region;
            mEdgeStartSize = now;
            mEdgeStartMouse = at;
        }
        const float moved = region == DockLeft ? at - mEdgeStartMouse : mEdgeStartMouse - at;
        // The scene keeps some room beside the regions around it.
        float most = 0;
        if (region == DockDown) {
            most = all.h - mRects[DockUp].h - kMinScene;
        } else {
            const int other = region == DockLeft ? DockRight : DockLeft;
            most = all.w - (regionHasPanels(other) ? mRects[other].w : 0.0f) - kMinScene;
        }
        mModel.setSize(region,
                       std::clamp(mEdgeStartSize + moved, kMinRegion, std::max(kMinRegion, most)));
    }
    if (!held) mEdgeDragged = -1;
}

// While a floating panel of this window is moved, the place it would take shows; released over
// a node, it docks there. In a window of its own a floating panel let go anywhere else goes back
// into the window's first node.
void DockLayout::followDrag() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImVec2 mouse = g.IO.MousePos;
    std::string moving;
    if (g.MovingWindow != nullptr) {
        for (const DockPanel& panel : mPanels) {
            if (panel.shown && mModel.isFloating(panel.key) &&
                g.MovingWindow->ID == ImHashStr(("###" + panel.key).c_str()))
                moving = panel.key;
        }
    }
    auto preview = [&](float x, float y) {
        const DockTarget target = mModel.hitTest(mDropRects, x, y);
        if (!target.valid()) return;
        const DockRect r = mModel.previewRect(mDropRects, target);
        ImDrawList* draw = ImGui::GetForegroundDrawList();
        // A blue that stands out against the grey panels.
        draw->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x + r.w, r.y + r.h),
                            IM_COL32(66, 150, 250, 90));
        draw->AddRect(ImVec2(r.x, r.y), ImVec2(r.x + r.w, r.y + r.h), IM_COL32(66, 150, 250, 230),
                      0.0f, 0, 2.0f);
    };
    const bool down = ImGui::IsMouseDown(ImGuiMouseButton_Left);
    const bool elsewhere = mElsewhere;
    mElsewhere = false;
    if (elsewhere) {
        // Over another window: that one shows where it lands and takes it.
    } else if (!moving.empty()) {
        preview(mouse.x, mouse.y);
    } else if (!mDragged.empty() && !down) {
        // Released: the drop lands where the mouse is now.
        const DockPanel* panel = findPanel(mDragged);
        if (panel != nullptr && panel->shown && mModel.isFloating(panel->key))
            dockAt(panel->key, mModel.hitTest(mDropRects, mouse.x, mouse.y));
    }
    if (isWindow() && moving.empty() && !down && !elsewhere) {
        for (const DockPanel& panel : mPanels)
            if (panel.shown && mModel.isFloating(panel.key) && panel.key != mTornOff &&
                !mFloatKept.count(panel.key))
                placeDefault(panel);
    }
    mDragged = moving;
    if (mExternalDrop) {
        preview(mExternalX, mExternalY);
        mExternalDrop = false;
    }
}

// A floating panel: a window of its own at the default placement; one just torn off its node
// appears under the mouse and moves with it.
void DockLayout::drawFloating(DockPanel& panel) {
    if (panel.open != nullptr && !*panel.open) {
        if (panel.whileClosed) panel.whileClosed();
        return;
    }
    const std::string label = DockTitleLabel(panel);
    const DockRect& free = mRects[isWindow() ? DockRoot : DockCenter];
    const bool tornOff = panel.key == mTornOff;
    if (tornOff) {
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        ImGui::SetNextWindowPos(ImVec2(mouse.x + mTearOffsetX, mouse.y + mTearOffsetY));
    } else {
        ImGui::SetNextWindowPos(ImVec2(free.x + 20.0f, free.y + 20.0f), ImGuiCond_FirstUseEver);
    }
    ImGui::SetNextWindowSize(ImVec2(free.w * 0.5f, free.h * 0.5f), ImGuiCond_FirstUseEver);
    if (auto request = mRequests.find(panel.key); request != mRequests.end()) {
        const PanelRequest& asked = request->second;
        if (asked.size) ImGui::SetNextWindowSize(ImVec2(asked.width, asked.height));
        if (asked.position && !tornOff) ImGui::SetNextWindowPos(ImVec2(asked.x, asked.y));
        if (asked.focus) ImGui::SetNextWindowFocus();
        mRequests.erase(request);
    }
    const bool visible = ImGui::Begin(label.c_str(), panel.open);
    if (tornOff) {
        mTornOff.clear();
        if (ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
            ImGuiWindow* window = ImGui::GetCurrentWindow();
            ImGui::StartMouseMovingWindow(window);
            // Held where the mouse is now, not where the tab was pressed.
            ImGui::GetCurrentContext()->ActiveIdClickOffset = ImVec2(-mTearOffsetX, -mTearOffsetY);
        }
    }
    const ImVec2 pos = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    mPlacements[panel.key] = {0, pos.x, pos.y, size.x, size.y, visible};
    if (visible && panel.content) panel.content();
    ImGui::End();
}

void DockLayout::render(const Area* areas) {
    mPlacements.clear();
    settle();
    for (int i = 0; i < DockRegionCount; ++i) {
        mRects[i] = {areas[i].x, areas[i].y, areas[i].w, areas[i].h};
        const DockRect& empty = areas[i].whenEmpty;
        mDropRects[i] = !regionHasPanels(i) && empty.w > 0 && empty.h > 0 ? empty : mRects[i];
    }

    std::string tearOff;
    for (int region = 0; region < DockRegionCount; ++region) {
        if (!mModel.takesPanels(region)) continue;
        std::vector<DockModel::LeafArea> leaves;
        std::vector<DockModel::SplitterArea> splitters;
        mModel.layout(region, mRects[region], leaves, &splitters);
        if (leaves.empty()) {
            // An empty region that keeps its place takes panels dropped on it.
            const DockRect& r = mRects[region];
            if (r.w <= 0 || r.h <= 0) continue;
            ImGui::SetNextWindowPos(ImVec2(r.x, r.y));
            ImGui::SetNextWindowSize(ImVec2(r.w, r.h));
            ImGui::Begin(DockRegionName(region), nullptr, kHostFlags | ImGuiWindowFlags_NoInputs);
            ImGui::End();
            continue;
        }
        for (const DockModel::LeafArea& leaf : leaves) drawLeaf(*leaf.leaf, leaf.rect, tearOff);
        for (std::size_t i = 0; i < splitters.size(); ++i)
            drawSplitter(splitters[i], region * 64 + static_cast<int>(i));
    }
    drawRegionEdges();
    for (DockPanel& panel : mPanels)
        if (panel.shown && mModel.isFloating(panel.key)) drawFloating(panel);
    followDrag();
    if (!tearOff.empty()) undock(tearOff, -24.0f, -10.0f);
    // Requests of panels not drawn in this window are not kept for later.
    std::erase_if(mRequests, [this](const auto& entry) {
        const DockPanel* panel = findPanel(entry.first);
        return panel == nullptr || !panel->shown;
    });
}

// ---- The layout file's section -------------------------------------------------------------
//
// [TessaryDock][Layout]      the dock trees, floating panels and native windows (DockModel)
// Files of an earlier version held instead:
// [TessaryDock][Panels]      one line per panel: key=slot (hex)
// [TessaryDock][Selected]    one line per slot: slot (hex)=key of the shown tab

struct DockLayoutSettings {
    static void ReadInit(ImGuiContext*, ImGuiSettingsHandler* handler) {
        auto* layout = static_cast<DockLayout*>(handler->UserData);
        layout->mReadText.clear();
        layout->mSlotOfPanel.clear();
    }
    static void* ReadOpen(ImGuiContext*, ImGuiSettingsHandler* handler, const char* name) {
        auto* layout = static_cast<DockLayout*>(handler->UserData);
        if (std::strcmp(name, "Panels") == 0) return reinterpret_cast<void*>(1);
        if (std::strcmp(name, "Selected") == 0) return reinterpret_cast<void*>(2);
        if (std::strcmp(name, "Layout") == 0) {
            layout->mReadText.clear();
            return reinterpret_cast<void*>(3);
        }
        return nullptr;
    }
    static void ReadLine(ImGuiContext*, ImGuiSettingsHandler* handler, void* entry,
                         const char* line) {
        auto* layout = static_cast<DockLayout*>(handler->UserData);
        if (entry == reinterpret_cast<void*>(3)) {
            layout->mReadText += line;
            layout->mReadText += '\n';
            return;
        }
        const char* equals = std::strchr(line, '=');
        if (!equals) return;
        const std::string left(line, equals);
        const char* right = equals + 1;
        if (entry == reinterpret_cast<void*>(1)) {
            char* end = nullptr;
            const unsigned long slot = std::strtoul(right, &end, 16);
            if (end != right && !left.empty())
                layout->mSlotOfPanel[left] = static_cast<unsigned>(slot);
        } else if (entry == reinterpret_cast<void*>(2)) {
            char* end = nullptr;
            const unsigned long slot = std::strtoul(left.c_str(), &end, 16);
            if (end != left.c_str() && *right)
                layout->mSelectRequest[static_cast<unsigned>(slot)] = right;
        }
    }
    static void ApplyAll(ImGuiContext*, ImGuiSettingsHandler* handler) {
        auto* layout = static_cast<DockLayout*>(handler->UserData);
        // The panels are registered later; the layout is taken in at the first render.
        layout->mFileApplied = layout->mReadText.empty() && layout->mSlotOfPanel.empty();
        if (!layout->mFileApplied) layout->mModel.clear();
    }
    static void WriteAll(ImGuiContext*, ImGuiSettingsHandler* handler, ImGuiTextBuffer* out) {
        auto* layout = static_cast<DockLayout*>(handler->UserData);
        DockModel& model = layout->mModel;
        // Native windows not opened yet (no frame drawn since start) keep their place.
        model.windows = layout->windowsProvider ? layout->windowsProvider()
                                                : std::vector<DockWindowRecord>{};
        for (const DockWindowRecord& window : layout->mRestoredWindows)
            model.windows.push_back(window);
        out->appendf("[%s][Layout]\n", handler->TypeName);
        const std::string text = !layout->mFileApplied ? layout->mReadText : model.serialise();
        out->append(text.c_str());
        out->append("\n");
        model.windows.clear();
    }
};

void DockLayout::registerSettingsHandler(ImGuiContext* context) {
    ImGuiSettingsHandler handler;
    handler.TypeName = "TessaryDock";
    handler.TypeHash = ImHashStr("TessaryDock");
    handler.ReadInitFn = DockLayoutSettings::ReadInit;
    handler.ReadOpenFn = DockLayoutSettings::ReadOpen;
    handler.ReadLineFn = DockLayoutSettings::ReadLine;
    handler.ApplyAllFn = DockLayoutSettings::ApplyAll;
    handler.WriteAllFn = DockLayoutSettings::WriteAll;
    handler.UserData = this;
    context->SettingsHandlers.push_back(handler);
}

} // namespace Tarn::Studio::IntegrationUI
