/*
 * Arranges panels in slots around the main area and draws each occupied slot as an ImGui window
 * with one tab per panel. Regions hold groups and groups hold windows; the window ids, hashed from
 * names, are the slots panels point to, and 0 stands for a free window. Groups and panels are
 * added first; render() then sorts the shown panels by slot, draws slots and free windows, and
 * records where each panel went. Slot choices and selected tabs are kept between runs through a
 * handler for ImGui's settings file.
 */
#include "Tarn/Studio/IntegrationUI/DockLayout.h"

#include "Tarn/Studio/Command/Localize.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Tarn::Studio::IntegrationUI {

namespace {
// Indexed by region, in the same order as the areas built in render(). The names go into the
// hashed slot ids, so renaming one makes the slots saved in existing layout files unknown, and
// their panels fall back to their targets.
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

// Appends a group with `count` windows and returns the group's id, or 0 for an unknown region.
// That id is not a slot: panels are matched against the window ids, which slot() hands out.
unsigned DockLayout::addGroup(int region, int count) {
    if (region < 0 || region >= DockRegionCount) return 0;
    DockGroup group;
    group.index = static_cast<int>(groups[region].size());
    char name[64];
    std::snprintf(name, sizeof name, "dock.window.%s$%d", kRegionNames[region], group.index);
    group.id = ImHashStr(name);
    for (int i = 0; i < count; ++i) {
        // The window number comes before the group number: the second window of the first group in
        // the down region is "dock.window.down$1@0".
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

// Gives the id of one window, or 0 when any index is out of range. As a panel target, that 0 makes
// the panel a free window.
unsigned DockLayout::slot(int region, int group, int window) const {
    if (region < 0 || region >= DockRegionCount) return 0;
    if (group < 0 || group >= static_cast<int>(groups[region].size())) return 0;
    const DockGroup& g = groups[region][static_cast<std::size_t>(group)];
    return window >= 0 && window < static_cast<int>(g.windows.size())
                   ? g.windows[static_cast<std::size_t>(window)]
                   : 0;
}

// Runs once until reset(). Groups added beforehand are kept, and only a left, right or down region
// that is still empty gets its default: two groups of one window, one group of one, and one group
// of two.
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
    // The groups must exist before the table below is filled, since slot() returns 0 for a missing
    // group and the panels would then start as free windows.
    layout.buildInitialLayout();
    struct Entry {
        const char* icon;
        const char* title;
        const char* key;
        unsigned target;
    };
    // Panels with the same target become tabs of one slot, as Hierarchy and Table do; Message and
    // Asset have two slots of one group and lie side by side. Target 0 lets Street Viewer start as
    // a free window.
    const Entry entries[] = {
            {"\xEE\x92\x94", "Hierarchy", "window.stage", layout.slot(DockLeft, 0, 0)},    // U+E494
            {"\xEE\x89\x95", "Table", "window.table", layout.slot(DockLeft, 0, 0)},        // U+E255
            {"\xEE\x9E\x8B", "Editable", "window.editable", layout.slot(DockRight, 0, 0)}, // U+E78B
            {"\xEE\x98\x80", "History", "window.history", layout.slot(DockRight, 0, 0)},   // U+E600
            {"\xEE\x93\x9C", "Message", "window.message", layout.slot(DockDown, 0, 0)},    // U+E4DC
            {"\xEE\xA1\x9F", "Asset", "window.asset", layout.slot(DockDown, 0, 1)},        // U+E85F
            {"\xEE\xA3\x97", "Street Viewer", "window.viewer.street", 0},                  // U+E8D7
    };
    for (const Entry& e : entries) {
        DockPanel panel;
        panel.icon = e.icon;
        panel.title = e.title;
        panel.key = e.key;
        panel.target = e.target;
        // Only the message panel gets its content here; render() skips the content call of a panel
        // that has none.
        if (std::strcmp(e.key, "window.message") == 0) panel.content = message;
        layout.addPanel(std::move(panel));
    }
}

// Keys are not compared with those already present, yet slots, placements and tab ids go by key,
// so each panel needs its own.
void DockLayout::addPanel(DockPanel panel) { mPanels.push_back(std::move(panel)); }

// Gives null for a panel that the last render() did not draw. The pointer holds only until the
// next render(), which clears the map.
const DockPlacement* DockLayout::placement(const std::string& key) const {
    auto it = mPlacements.find(key);
    return it == mPlacements.end() ? nullptr : &it->second;
}

// Sends the panel back to its own target, overriding a saved slot or an undocking; an unknown key
// changes nothing.
void DockLayout::redock(const std::string& key) {
    for (const DockPanel& panel : mPanels) {
        if (panel.key == key) mSlotOfPanel[key] = panel.target;
    }
}

void DockLayout::undock(const std::string& key, float offsetX, float offsetY) {
    // A stored 0 differs from a missing entry: render() honours it as "free", whereas a panel
    // without an entry goes to its target.
    mSlotOfPanel[key] = 0;
    mTornOff = key;
    mTearOffsetX = offsetX;
    mTearOffsetY = offsetY;
}

// Also drops the panels and the slots read from the layout file, so groups and panels have to be
// added again before the next render() shows anything.
void DockLayout::reset() {
    for (auto& list : groups) list.clear();
    rootId = 0;
    initialized = false;
    mPanels.clear();
    mSlotOfPanel.clear();
    mSelectedInSlot.clear();
    mSelectRequest.clear();
    mPlacements.clear();
    mTornOff.clear();
}

std::string DockTitleLabel(const DockPanel& panel) {
    // ImGui takes the id from "###" onwards, so a tab or window keeps its identity when the icon
    // or the translated title changes.
    return panel.icon + "  " + Localize(panel.title.c_str()) + "###" + panel.key;
}

// Splits the rectangle into the region areas. For 1000 x 800 at (0, 0) the sides are 200 wide and
// full height, the bands 600 x 200 between them, and the centre 600 x 400 at (200, 200).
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

void DockLayout::render(const Area* areas) {
    mPlacements.clear();
    // A tear-off is only noted while the tabs are drawn and applied at the end, so the panel stays
    // in its slot for this frame and is free from the next.
    std::string tearOff;
    // The slot of every shown panel: the one from the layout file when it still exists, else its
    // target.
    std::unordered_map<unsigned, std::vector<DockPanel*>> bySlot;
    std::vector<DockPanel*> free;
    auto exists = [this](unsigned id) {
        for (const auto& list : groups)
            for (const DockGroup& g : list)
                for (unsigned w : g.windows)
                    if (w == id) return true;
        return false;
    };
    for (DockPanel& panel : mPanels) {
        if (!panel.shown) continue;
        unsigned slotId = panel.target;
        auto saved = mSlotOfPanel.find(panel.key);
        // A saved 0 is kept because it means undocked. A saved id that no group has any more gives
        // way to the target, which the next line stores in its place.
        if (saved != mSlotOfPanel.end() && (saved->second == 0 || exists(saved->second)))
            slotId = saved->second;
        mSlotOfPanel[panel.key] = slotId;
        // A target that matches no window also ends up here as a free panel, so a shown panel is
        // not lost with its slot.
        if (slotId && exists(slotId)) bySlot[slotId].push_back(&panel);
        else free.push_back(&panel);
    }

    // Position and size are set anew on every draw, so ImGui need not save them; without
    // NoBringToFrontOnFocus a click on a slot would cover the free windows.
    const ImGuiWindowFlags hostFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                       ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                       ImGuiWindowFlags_NoSavedSettings |
                                       ImGuiWindowFlags_NoBringToFrontOnFocus;
    for (int region = DockLeft; region < DockRegionCount; ++region) {
        // Only groups and slots holding panels take room.
        std::vector<std::vector<unsigned>> used;
        for (const DockGroup& g : groups[region]) {
            std::vector<unsigned> slots;
            for (unsigned w : g.windows)
                if (bySlot.count(w)) slots.push_back(w);
            if (!slots.empty()) used.push_back(std::move(slots));
        }
        if (used.empty()) continue;
        const Area& area = areas[region];
        // Groups, and the windows of a group, share the region along its long side: stacked in
        // the side regions, side by side in the bands.
        std::vector<std::pair<std::size_t, std::size_t>> cells;
        // Groups carry no weight of their own: a used group of two slots beside a used group of
        // one gives three cells, each a third of the region.
        for (std::size_t gi = 0; gi < used.size(); ++gi)
            for (std::size_t wi = 0; wi < used[gi].size(); ++wi) cells.emplace_back(gi, wi);
        const float share = 1.0f / static_cast<float>(cells.size());
        for (std::size_t cell = 0; cell < cells.size(); ++cell) {
            const auto [gi, wi] = cells[cell];
            {
                const float sx = area.horizontal ? area.x + area.w * share * cell : area.x;
                const float sy = area.horizontal ? area.y : area.y + area.h * share * cell;
                const float sw = area.horizontal ? area.w * share : area.w;
                const float sh = area.horizontal ? area.h : area.h * share;
                const unsigned slotId = used[gi][wi];
                char name[48];
                // Named by slot id and not by position, so the window keeps its state when
                // neighbouring slots fill or empty.
                std::snprintf(name, sizeof name, "##dock.slot.%08X", slotId);
                ImGui::SetNextWindowPos(ImVec2(sx, sy));
                ImGui::SetNextWindowSize(ImVec2(sw, sh));
                if (ImGui::Begin(name, nullptr, hostFlags)) {
                    if (ImGui::BeginTabBar("##tabs")) {
                        for (DockPanel* panel : bySlot[slotId]) {
                            ImGuiTabItemFlags flags = 0;
                            // A tab choice read from the layout file is forced for one draw; the
                            // erase() after End() then leaves the user free to switch tabs.
                            auto request = mSelectRequest.find(slotId);
                            if (request != mSelectRequest.end() && request->second == panel->key)
                                flags |= ImGuiTabItemFlags_SetSelected;
                            const std::string label = DockTitleLabel(*panel);
                            const bool open = ImGui::BeginTabItem(label.c_str(), nullptr, flags);
                            // A tab dragged out of its slot tears the panel off.
                            const ImVec2 mouse = ImGui::GetIO().MousePos;
                            // IsItemActive() speaks of the last item, so this test has to stay
                            // between BeginTabItem() and the panel's content. A drag that stays
                            // within the slot's rectangle tears nothing off.
                            if (ImGui::IsItemActive() &&
                                ImGui::IsMouseDragging(ImGuiMouseButton_Left) &&
                                (mouse.x < sx || mouse.x > sx + sw || mouse.y < sy ||
                                 mouse.y > sy + sh)) {
                                tearOff = panel->key;
                            }
                            DockPlacement& placed = mPlacements[panel->key];
                            // Panels behind another tab are recorded too, with the slot's
                            // rectangle and `open` false.
                            placed = {slotId, sx, sy, sw, sh, open};
                            if (open) {
                                mSelectedInSlot[slotId] = panel->key;
                                if (panel->content) panel->content();
                                ImGui::EndTabItem();
                            }
                        }
                        ImGui::EndTabBar();
                    }
                }
                // End() must follow Begin() whatever it returned, unlike EndTabBar() and
                // EndTabItem(), which are due only after a true result.
                ImGui::End();
                mSelectRequest.erase(slotId);
            }
        }
    }
    // Panels without a slot are windows of their own at the default placement; a panel just
    // torn off its slot appears under the mouse and moves with it.
    for (DockPanel* panel : free) {
        // A closed free panel gets no placement this frame, so placement() returns null for it.
        if (panel->open != nullptr && !*panel->open) {
            if (panel->whileClosed) panel->whileClosed();
            continue;
        }
        const std::string label = DockTitleLabel(*panel);
        const Area& centre = areas[DockCenter];
        const bool tornOff = panel->key == mTornOff;
        if (tornOff) {
            const ImVec2 mouse = ImGui::GetIO().MousePos;
            // Overrides any remembered position. With the offsets (-24, -10) passed below and the
            // mouse at (500, 300), the corner goes to (476, 290), which puts the mouse over the
            // title bar.
            ImGui::SetNextWindowPos(ImVec2(mouse.x + mTearOffsetX, mouse.y + mTearOffsetY));
        } else {
            ImGui::SetNextWindowPos(ImVec2(centre.x + 20.0f, centre.y + 20.0f),
                                    ImGuiCond_FirstUseEver);
        }
        ImGui::SetNextWindowSize(ImVec2(centre.w * 0.5f, centre.h * 0.5f), ImGuiCond_FirstUseEver);
        const bool visible = ImGui::Begin(label.c_str(), panel->open);
        if (tornOff) {
            // Cleared after one use, or the window would be put back under the mouse on every
            // frame.
            mTornOff.clear();
            // With the button still down, ImGui's own window move takes over the drag. It wants
            // the mouse position relative to the corner, here (24, 10), the tear offset with its
            // sign turned.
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
        mPlacements[panel->key] = {0, pos.x, pos.y, size.x, size.y, visible};
        if (visible && panel->content) panel->content();
        ImGui::End();
    }
    if (!tearOff.empty()) undock(tearOff, -24.0f, -10.0f);
}

// ---- The layout file's section -------------------------------------------------------------
//
// [TessaryDock][Panels]      one line per panel: key=slot (hex)
// [TessaryDock][Selected]    one line per slot: slot (hex)=key of the shown tab

struct DockLayoutSettings {
    // The returned values are tags, not addresses: ImGui hands them back to ReadLine() as `entry`,
    // and a null makes it skip the section's lines.
    static void* ReadOpen(ImGuiContext*, ImGuiSettingsHandler* handler, const char* name) {
        if (std::strcmp(name, "Panels") == 0) return reinterpret_cast<void*>(1);
        if (std::strcmp(name, "Selected") == 0) return reinterpret_cast<void*>(2);
        (void)handler;
        return nullptr;
    }
    static void ReadLine(ImGuiContext*, ImGuiSettingsHandler* handler, void* entry,
                         const char* line) {
        auto* layout = static_cast<DockLayout*>(handler->UserData);
        // The line is split at the first '=', so a panel key must not contain one.
        const char* equals = std::strchr(line, '=');
        if (!equals) return;
        const std::string left(line, equals);
        const char* right = equals + 1;
        if (entry == reinterpret_cast<void*>(1)) {
            char* end = nullptr;
            const unsigned long slot = std::strtoul(right, &end, 16);
            // At least one hex digit must have been read; a value of 0 is accepted and means
            // undocked. "window.table=0000001A" stores 26 for that key, even if the panel has not
            // been added yet.
            if (end != right && !left.empty())
                layout->mSlotOfPanel[left] = static_cast<unsigned>(slot);
        } else if (entry == reinterpret_cast<void*>(2)) {
            char* end = nullptr;
            const unsigned long slot = std::strtoul(left.c_str(), &end, 16);
            // Stored as a request, since the tab can be selected only once render() draws that
            // slot.
            if (end != left.c_str() && *right)
                layout->mSelectRequest[static_cast<unsigned>(slot)] = right;
        }
    }
    static void WriteAll(ImGuiContext*, ImGuiSettingsHandler* handler, ImGuiTextBuffer* out) {
        auto* layout = static_cast<DockLayout*>(handler->UserData);
        out->appendf("[%s][Panels]\n", handler->TypeName);
        for (const DockPanel& panel : layout->mPanels) {
            auto it = layout->mSlotOfPanel.find(panel.key);
            // A panel that has not been drawn or moved has no entry yet and is written with its
            // target.
            const unsigned slot = it != layout->mSlotOfPanel.end() ? it->second : panel.target;
            out->appendf("%s=%08X\n", panel.key.c_str(), slot);
        }
        out->append("\n");
        out->appendf("[%s][Selected]\n", handler->TypeName);
        for (const auto& [slot, key] : layout->mSelectedInSlot)
            out->appendf("%08X=%s\n", slot, key.c_str());
        out->append("\n");
    }
};

// Has to run before ImGui loads its settings file, or the saved layout is not read. The context
// keeps a raw pointer to this object, which must therefore outlive its use there.
void DockLayout::registerSettingsHandler(ImGuiContext* context) {
    ImGuiSettingsHandler handler;
    handler.TypeName = "TessaryDock";
    // ImGui finds the handler by this hash of the section's type name, so both strings must stay
    // equal.
    handler.TypeHash = ImHashStr("TessaryDock");
    handler.ReadOpenFn = DockLayoutSettings::ReadOpen;
    handler.ReadLineFn = DockLayoutSettings::ReadLine;
    handler.WriteAllFn = DockLayoutSettings::WriteAll;
    handler.UserData = this;
    context->SettingsHandlers.push_back(handler);
}

} // namespace Tarn::Studio::IntegrationUI
