#include "Tarn/Studio/IntegrationUI/Docking/DockLayout.h"

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Command/Localize.h"

#include <imgui.h>
#include <imgui_internal.h>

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
    struct Entry {
        const char* icon;
        const char* title;
        const char* key;
        unsigned target;
    };
    const Entry entries[] = {
            {kIconHierarchy, "Hierarchy", "window.stage", layout.slot(DockLeft, 0, 0)},
            {kIconTable, "Table", "window.table", layout.slot(DockLeft, 0, 0)},
            {kIconEdit, "Editable", "window.editable", layout.slot(DockRight, 0, 0)},
            {kIconHistory, "History", "window.history", layout.slot(DockRight, 0, 0)},
            {kIconMessage, "Message", "window.message", layout.slot(DockDown, 0, 0)},
            {kIconAssets, "Asset", "window.asset", layout.slot(DockDown, 0, 1)},
            {kIconCamera, "Street Viewer", "window.viewer.street", 0},
    };
    for (const Entry& e : entries) {
        DockPanel panel;
        panel.icon = e.icon;
        panel.title = e.title;
        panel.key = e.key;
        panel.target = e.target;
        if (std::strcmp(e.key, "window.message") == 0) panel.content = message;
        layout.addPanel(std::move(panel));
    }
}

void DockLayout::addPanel(DockPanel panel) { mPanels.push_back(std::move(panel)); }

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
    const int region = regionOfSlot(panel.target);
    if (panel.target == 0 || !DockModel::IsDockable(region)) {
        mModel.makeFloating(panel.key);
        return;
    }
    if (mModel.findLeaf(panel.target) == nullptr) mModel.appendLeaf(region, panel.target);
    if (!mModel.addTab(panel.target, panel.key)) mModel.makeFloating(panel.key);
}

void DockLayout::redock(const std::string& key) { mModel.remove(key); }

void DockLayout::detach(const std::string& key) {
    mModel.remove(key);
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
    if (const DockNode* leaf = mModel.leafOf(key)) mSelectRequest[leaf->id] = key;
    return true;
}

DockTarget DockLayout::targetAt(float x, float y) { return mModel.hitTest(mRects, x, y); }

void DockLayout::showExternalDrop(float x, float y) {
    mExternalDrop = true;
    mExternalX = x;
    mExternalY = y;
}

void DockLayout::resetLayout() {
    mModel.clear();
    mSlotOfPanel.clear();
    mSelectRequest.clear();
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
    return panel.icon + "  " + Localize(panel.title.c_str()) + "###" + panel.key;
}

void DockLayout::render(float x, float y, float width, float height) {
    const float side = width * kSideShare;
    const float band = height * kBottomShare;
    const Area areas[DockRegionCount] = {
            {x, y, width, height, false},
            {x, y, side, height, false},
            {x + width - side, y, side, height, false},
            {x + side, y + height - band, width - 2 * side, band, true},
            {x + side, y, width - 2 * side, band, true},
            {x + side, y + band, width - 2 * side, height - 2 * band, false},
    };
    render(areas);
}

// The layout read from the file is taken in at the first render, once every panel (the
// expansions' too) is known: entries of panels that no longer exist are dropped.
void DockLayout::applyFileOnce() {
    if (mFileApplied) return;
    mFileApplied = true;
    auto known = [this](const std::string& key) {
        for (const DockPanel& panel : mPanels)
            if (panel.key == key) return true;
        return false;
    };
    if (!mReadText.empty()) {
        mModel.restore(mReadText);
        mReadText.clear();
        mModel.prune(known);
        mRestoredWindows = std::move(mModel.windows);
        mModel.windows.clear();
        for (int region = 0; region < DockRegionCount; ++region) {
            std::vector<DockModel::LeafArea> laid;
            mModel.layout(region, {}, laid);
            for (const auto& leaf : laid)
                mSelectRequest[leaf.leaf->id] =
                        leaf.leaf->tabs[static_cast<std::size_t>(leaf.leaf->selected)];
        }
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

namespace {

constexpr ImGuiWindowFlags kHostFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                        ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_NoBringToFrontOnFocus;
constexpr float kSplitterWidth = 6.0f;

} // namespace

void DockLayout::drawLeaf(DockNode& leaf, const DockRect& r, std::string& tearOff) {
    char name[48];
    std::snprintf(name, sizeof name, "##dock.slot.%08X", leaf.id);
    ImGui::SetNextWindowPos(ImVec2(r.x, r.y));
    ImGui::SetNextWindowSize(ImVec2(r.w, r.h));
    if (ImGui::Begin(name, nullptr, kHostFlags)) {
        if (ImGui::BeginTabBar("##tabs", ImGuiTabBarFlags_Reorderable)) {
            ImGuiTabBar* bar = ImGui::GetCurrentContext()->CurrentTabBar;
            std::vector<std::pair<ImGuiID, std::string>> ids;
            const std::vector<std::string> tabs = leaf.tabs; // content may change the model
            for (const std::string& key : tabs) {
                DockPanel* panel = nullptr;
                for (DockPanel& candidate : mPanels)
                    if (candidate.key == key) panel = &candidate;
                if (panel == nullptr) continue;
                ImGuiTabItemFlags flags = 0;
                auto request = mSelectRequest.find(leaf.id);
                if (request != mSelectRequest.end() && request->second == key)
                    flags |= ImGuiTabItemFlags_SetSelected;
                const std::string label = DockTitleLabel(*panel);
                const bool open = ImGui::BeginTabItem(label.c_str(), nullptr, flags);
                if (bar != nullptr && bar->LastTabItemIdx >= 0)
                    ids.emplace_back(bar->Tabs[bar->LastTabItemIdx].ID, key);
                // A tab dragged out of its node floats.
                const ImVec2 mouse = ImGui::GetIO().MousePos;
                if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left) &&
                    !r.contains(mouse.x, mouse.y)) {
                    tearOff = key;
                }
                mPlacements[key] = {leaf.id, r.x, r.y, r.w, r.h, open};
                if (open) {
                    mModel.select(key);
                    if (panel->content) panel->content();
                    ImGui::EndTabItem();
                }
            }
            ImGui::EndTabBar();
            // Tabs reordered by dragging them along the bar keep their order.
            if (bar != nullptr && ids.size() == leaf.tabs.size()) {
                std::vector<std::string> order;
                for (const ImGuiTabItem& tab : bar->Tabs)
                    for (const auto& [id, key] : ids)
                        if (tab.ID == id) order.push_back(key);
                if (order.size() == leaf.tabs.size() && order != leaf.tabs) {
                    for (std::size_t i = 0; i < order.size(); ++i)
                        mModel.moveTab(order[i], static_cast<int>(i));
                }
            }
        }
    }
    ImGui::End();
    mSelectRequest.erase(leaf.id);
}

void DockLayout::drawSplitter(const DockModel::SplitterArea& splitter, int index) {
    // A bar of a few points over the border between the two children.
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
    ImGui::SetNextWindowPos(ImVec2(bar.x, bar.y));
    ImGui::SetNextWindowSize(ImVec2(bar.w, bar.h));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::SetNextWindowBgAlpha(0.0f);
    if (ImGui::Begin(name, nullptr, kHostFlags | ImGuiWindowFlags_NoScrollbar)) {
        // Above the panel areas it lies over (one made by a later split is drawn above it),
        // but never above a menu or a box.
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        if (g.OpenPopupStack.Size == 0 && g.MovingWindow == nullptr)
            ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        ImGui::InvisibleButton("##bar", ImVec2(bar.w, bar.h));
        DockNode* split = splitter.split;
        if (ImGui::IsItemHovered() || ImGui::IsItemActive())
            ImGui::SetMouseCursor(split->stacked ? ImGuiMouseCursor_ResizeNS
                                                 : ImGuiMouseCursor_ResizeEW);
        if (ImGui::IsItemActive()) {
            const ImVec2 delta = ImGui::GetIO().MouseDelta;
            const float room = split->stacked ? splitter.parent.h : splitter.parent.w;
            if (room > 0)
                split->ratio = DockModel::ClampRatio(split->ratio +
                                                     (split->stacked ? delta.y : delta.x) / room);
        }
    }
    ImGui::End();
    ImGui::PopStyleVar(3);
}

// While a floating panel of this window is moved, the place it would take shows; released over
// a node, it docks there.
void DockLayout::followDrag(const DockRect* rects) {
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
        const DockTarget target = mModel.hitTest(rects, x, y);
        if (!target.valid()) return;
        const DockRect r = mModel.previewRect(rects, target);
        ImDrawList* draw = ImGui::GetForegroundDrawList();
        // A blue that stands out against the grey panels.
        draw->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x + r.w, r.y + r.h),
                            IM_COL32(66, 150, 250, 90));
        draw->AddRect(ImVec2(r.x, r.y), ImVec2(r.x + r.w, r.y + r.h), IM_COL32(66, 150, 250, 230),
                      0.0f, 0, 2.0f);
    };
    if (!moving.empty()) {
        preview(mouse.x, mouse.y);
    } else if (!mDragged.empty() && !ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        // Released: the drop lands where the mouse is now.
        for (const DockPanel& panel : mPanels) {
            if (panel.key == mDragged && panel.shown && mModel.isFloating(panel.key))
                dockAt(panel.key, mModel.hitTest(rects, mouse.x, mouse.y));
        }
    }
    mDragged = moving;
    if (mExternalDrop) {
        preview(mExternalX, mExternalY);
        mExternalDrop = false;
    }
}

void DockLayout::render(const Area* areas) {
    mPlacements.clear();
    applyFileOnce();
    for (int i = 0; i < DockRegionCount; ++i)
        mRects[i] = {areas[i].x, areas[i].y, areas[i].w, areas[i].h};

    // Panels not shown in this window have no place in it; shown panels without one go to
    // their default node.
    for (const DockPanel& panel : mPanels) {
        const bool placed = mModel.leafOf(panel.key) != nullptr || mModel.isFloating(panel.key);
        if (!panel.shown && placed && panel.key != mTornOff) mModel.remove(panel.key);
        if (panel.shown && !placed) {
            placeDefault(panel);
            if (const DockNode* leaf = mModel.leafOf(panel.key))
                if (leaf->tabs.size() == 1) mSelectRequest[leaf->id] = panel.key;
        }
    }

    std::string tearOff;
    for (int region = 0; region < DockRegionCount; ++region) {
        if (!DockModel::IsDockable(region)) continue;
        std::vector<DockModel::LeafArea> leaves;
        std::vector<DockModel::SplitterArea> splitters;
        mModel.layout(region, mRects[region], leaves, &splitters);
        if (leaves.empty()) {
            // An empty region keeps its place and takes panels dropped on it.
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

    // Floating panels are windows of their own at the default placement; a panel just torn
    // off its node appears under the mouse and moves with it.
    for (DockPanel& panel : mPanels) {
        if (!panel.shown || !mModel.isFloating(panel.key)) continue;
        if (panel.open != nullptr && !*panel.open) {
            if (panel.whileClosed) panel.whileClosed();
            continue;
        }
        const std::string label = DockTitleLabel(panel);
        const DockRect& centre = mRects[DockCenter];
        const bool tornOff = panel.key == mTornOff;
        if (tornOff) {
            const ImVec2 mouse = ImGui::GetIO().MousePos;
            ImGui::SetNextWindowPos(ImVec2(mouse.x + mTearOffsetX, mouse.y + mTearOffsetY));
        } else {
            ImGui::SetNextWindowPos(ImVec2(centre.x + 20.0f, centre.y + 20.0f),
                                    ImGuiCond_FirstUseEver);
        }
        ImGui::SetNextWindowSize(ImVec2(centre.w * 0.5f, centre.h * 0.5f), ImGuiCond_FirstUseEver);
        const bool visible = ImGui::Begin(label.c_str(), panel.open);
        if (tornOff) {
            mTornOff.clear();
            if (ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
                ImGuiWindow* window = ImGui::GetCurrentWindow();
                ImGui::StartMouseMovingWindow(window);
                // Held where the mouse is now, not where the tab was pressed.
                ImGui::GetCurrentContext()->ActiveIdClickOffset =
                        ImVec2(-mTearOffsetX, -mTearOffsetY);
            }
        }
        const ImVec2 pos = ImGui::GetWindowPos();
        const ImVec2 size = ImGui::GetWindowSize();
        mPlacements[panel.key] = {0, pos.x, pos.y, size.x, size.y, visible};
        if (visible && panel.content) panel.content();
        ImGui::End();
    }
    followDrag(mRects);
    if (!tearOff.empty()) undock(tearOff, -24.0f, -10.0f);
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
