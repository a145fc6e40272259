/*
 * Edits the view preferences and draws the menus that show and change them. Menu clicks and
 * shortcuts share setters that store a value in the Preference and raise its changed flag;
 * colours, grid, shadows and post-processing of a screen raise the flag of that screen's entry
 * instead. The menus read the Preference in each frame they are open, so a check mark follows a
 * change made by a key. Without a Preference the menus draw nothing and the setters store nothing,
 * though ToggleGrids still flips its global flag.
 */
#include "Tarn/Studio/IntegrationUI/Shell/ViewSettings.h"
#include "Tarn/Studio/IntegrationUI/Shell/ShortcutTable.h"

#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/App/Preference.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/Window/ShortcutManager.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Tarn::Studio::IntegrationUI {

namespace {

Preference* Prefs() { return GlobalContext::Instance().GetPreference(); }

/// Clamps (lower bound first; a NaN becomes the lower bound) and stores; raises the changed flag
/// when the value differs (a stored NaN counts as different).
void StoreClamped(float& stored, float value, float low, float high) {
    // Dereferenced below without a test, so callers must first check that a Preference exists.
    // They need to anyway, since stored is one of its fields.
    Preference* preference = Prefs();
    // Written as a negation because comparisons with NaN are false: NaN >= low fails and gives
    // low, where value < low would let the NaN through.
    if (!(value >= low)) value = low;
    if (value > high) value = high;
    // With a label size of 16, adding 1 gives 17, which is clamped back to 16 and equals the
    // stored size, so no flag is raised. From 15.5 the same step stores 16 and raises it.
    if (!(stored == value)) {
        stored = value;
        preference->changed = true;
    }
}

// The key hint of a menu item, asked of the manager by shortcut text at each draw instead of being
// written out in the menu.
const char* ViewShortcutLabel(const char* text) {
    ShortcutManager& shortcuts = ShortcutManager::Main();
    return shortcuts.GetLabel(shortcuts.Find(text));
}

/// The ten items 10% ... 100% of an opacity; the checked one is the opacity rounded to tenths.
void RenderPercentItems(float value, void (*set)(float)) {
    // An opacity of 0.34 gives 3.4 and checks 30%. One of 0.04 rounds to 0 and leaves the items
    // unchecked, as the list starts at 10%.
    const int checked = int(std::lround(value * 10.0f));
    for (int i = 1; i <= 10; ++i) {
        char label[32];
        std::snprintf(label, sizeof label, "%d%%##%d", 10 * i, i);
        if (ImGui::MenuItem(label, nullptr, i == checked)) set(float(i) / 10.0f);
    }
}

// Joins the translated text and a fixed id with ###. Dear ImGui takes the id from that last part,
// so "Hide Grid###grid.visible" and "Show Grid###grid.visible" are one item, and a change of
// language keeps it too. Text beyond 255 bytes is cut off, which could lose the id.
void Labelled(char (&buffer)[256], const char* english, const char* id) {
    std::snprintf(buffer, sizeof buffer, "%s###%s", Localize(english), id);
}

} // namespace

void SetLabelFontSize(float size) {
    if (Prefs()) StoreClamped(Prefs()->labelFontSize, size, 4.0f, 16.0f);
}
void AddLabelFontSize(float delta) {
    // The sum is formed before clamping, so repeated steps stop at 4 or 16 and do not build up
    // beyond them.
    if (Prefs()) StoreClamped(Prefs()->labelFontSize, Prefs()->labelFontSize + delta, 4.0f, 16.0f);
}
void SetOffStageOpacity(float value) {
    if (Prefs()) StoreClamped(Prefs()->offStageAlpha, value, 0.0f, 1.0f);
}
void AddOffStageOpacity(float delta) {
    // Steps of 0.1 are not exact in float, so the stored value can drift slightly off the tenths;
    // the menu rounds before choosing its checked item.
    if (Prefs()) StoreClamped(Prefs()->offStageAlpha, Prefs()->offStageAlpha + delta, 0.0f, 1.0f);
}
void SetShapeFillOpacity(float value) {
    if (Prefs()) StoreClamped(Prefs()->shapeFillAlpha, value, 0.0f, 1.0f);
}
void AddShapeFillOpacity(float delta) {
    if (Prefs()) StoreClamped(Prefs()->shapeFillAlpha, Prefs()->shapeFillAlpha + delta, 0.0f, 1.0f);
}

void SetFXAAEnabled(bool enabled) {
    // Unlike the clamped setters, this raises the flag even when the value stays the same.
    if (Preference* preference = Prefs()) {
        preference->fxaa = enabled;
        preference->changed = true;
    }
}

void SetMSAASamples(int samples) {
    if (Preference* preference = Prefs()) {
        // Stored as given, without clamping, so the caller must pass a usable count; the menu
        // passes 1 to 4.
        preference->msaaSamples = samples;
        preference->changed = true;
    }
}

void ToggleGrids() {
    GlobalContext& global = GlobalContext::Instance();
    // The flag holds the common state, and the screens are set to its opposite rather than each to
    // its own. With the flag on and grids on, off, on, all three end up off, and only the first
    // and third entries are marked as changed.
    const bool shown = global.GetFlag(GlobalFlag::GridToggle, true);
    if (Preference* preference = Prefs()) {
        for (Preference::ScreenEntry& entry : preference->screens) {
            if (entry.gridVisible != !shown) {
                entry.gridVisible = !shown;
                entry.changed = true;
            }
        }
    }
    // Flipped even without a Preference, so the next call goes the other way.
    if (shown) global.ClearFlag(GlobalFlag::GridToggle);
    else global.SetFlag(GlobalFlag::GridToggle);
}

void RenderScreenSettingsMenu(int entry, const char* label) {
    Preference* preference = Prefs();
    if (preference == nullptr || entry < 0 || std::size_t(entry) >= preference->screens.size())
        return;
    char text[256];
    std::snprintf(text, sizeof text, "%s###screen%d", Localize(label), entry);
    // Dear ImGui wants EndMenu only after a BeginMenu that returned true. This return comes before
    // PushID, so nothing is left to pop.
    if (!ImGui::BeginMenu(text)) return;
    Preference::ScreenEntry& screen = preference->screens[std::size_t(entry)];
    // The item ids below are the same for each screen; the untranslated label as a scope tells
    // them apart.
    ImGui::PushID(label);
    bool changed = false;
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0.0f, 0.0f));
    Labelled(text, "Skybox Color", "skybox.color");
    changed |= ImGui::ColorEdit4(text, &screen.skyboxColor[0], ImGuiColorEditFlags_NoInputs);
    Labelled(text, "Grid Line Color", "grid.lineColor");
    // The |= matters: with || this editor would not be drawn in a frame in which the skybox colour
    // changed.
    changed |= ImGui::ColorEdit4(text, &screen.gridLineColor[0], ImGuiColorEditFlags_NoInputs);
    ImGui::PopStyleVar();
    Labelled(text, screen.gridVisible ? "Hide Grid" : "Show Grid", "grid.visible");
    if (ImGui::MenuItem(text)) {
        screen.gridVisible = !screen.gridVisible;
        changed = true;
    }
    Labelled(text, "Shadows", "shadows");
    if (ImGui::MenuItem(text, nullptr, screen.shadows)) {
        screen.shadows = !screen.shadows;
        changed = true;
    }
    Labelled(text, "Post-processing", "postprocessing");
    if (ImGui::MenuItem(text, nullptr, screen.postProcessing)) {
        screen.postProcessing = !screen.postProcessing;
        changed = true;
    }
    // The top view keeps north up, its turn no longer following the perspective view's.
    if (entry == 1) {
        Labelled(text, "Top Views North-Up", "north.up.kept");
        if (ImGui::MenuItem(text, nullptr, preference->topViewsNorthUp)) {
            preference->topViewsNorthUp = !preference->topViewsNorthUp;
            preference->changed = true;
            // The hook runs only when the setting is switched on. The setting belongs to the whole
            // Preference, so it raises that flag and not the screen's.
            if (auto& hook = ShortcutHooks::Get().northUp; hook && preference->topViewsNorthUp)
                hook();
        }
    }
    if (changed) screen.changed = true;
    ImGui::PopID();
    ImGui::EndMenu();
}

void RenderOffStageOpacityMenu() {
    Preference* preference = Prefs();
    char text[256];
    Labelled(text, "Off-stage Opacity", "opacity");
    // The null test comes before BeginMenu, since returning after a menu had opened would leave it
    // without its EndMenu.
    if (preference == nullptr || !ImGui::BeginMenu(text)) return;
    if (ImGui::MenuItem(Localize("Increase"), ViewShortcutLabel("MOD+SHIFT+=")))
        AddOffStageOpacity(0.1f);
    if (ImGui::MenuItem(Localize("Decrease"), ViewShortcutLabel("MOD+SHIFT+-")))
        AddOffStageOpacity(-0.1f);
    ImGui::Separator();
    // The opacity is read after the step items, so a click on Increase moves the check mark in the
    // same frame.
    RenderPercentItems(preference->offStageAlpha, SetOffStageOpacity);
    ImGui::EndMenu();
}

void RenderShapeFillOpacityMenu() {
    Preference* preference = Prefs();
    char text[256];
    Labelled(text, "Shape Fill Opacity", "opacity");
    if (preference == nullptr || !ImGui::BeginMenu(text)) return;
    RenderPercentItems(preference->shapeFillAlpha, SetShapeFillOpacity);
    ImGui::EndMenu();
}

void RenderLabelSizeMenu() {
    Preference* preference = Prefs();
    char text[256];
    Labelled(text, "Size", "size");
    if (preference == nullptr || !ImGui::BeginMenu(text)) return;
    if (ImGui::MenuItem(Localize("Increase"), ViewShortcutLabel("MOD+="))) AddLabelFontSize(1.0f);
    if (ImGui::MenuItem(Localize("Decrease"), ViewShortcutLabel("MOD+-"))) AddLabelFontSize(-1.0f);
    ImGui::Separator();
    // Truncated, not rounded: a size of 9.5 checks the 9.0 px item.
    const int checked = int(preference->labelFontSize);
    for (int n = 4; n <= 16; ++n) {
        char label[32];
        std::snprintf(label, sizeof label, "%d.0 px##%d", n, n);
        if (ImGui::MenuItem(label, nullptr, n == checked)) SetLabelFontSize(float(n));
    }
    ImGui::EndMenu();
}

void SetTileCacheLimit(int mebibytes) {
    if (Preference* preference = Prefs();
        preference && preference->tileCacheLimitMiB != mebibytes) {
        // A negative limit is stored as 0, which means no limit.
        preference->tileCacheLimitMiB = mebibytes < 0 ? 0 : mebibytes;
        preference->changed = true;
    }
}

void RenderTileCacheMenu() {
    Preference* preference = Prefs();
    char text[256];
    Labelled(text, "Tile Cache Limit", "tile.cache");
    if (preference == nullptr || !ImGui::BeginMenu(text)) return;
    // A stored limit outside this list, such as 300, leaves these items unchecked.
    for (int mebibytes : {128, 256, 512, 1024, 2048, 4096}) {
        char label[32];
        std::snprintf(label, sizeof label, "%d MB##%d", mebibytes, mebibytes);
        if (ImGui::MenuItem(label, nullptr, preference->tileCacheLimitMiB == mebibytes))
            SetTileCacheLimit(mebibytes);
    }
    Labelled(text, "No Limit", "none");
    if (ImGui::MenuItem(text, nullptr, preference->tileCacheLimitMiB == 0)) SetTileCacheLimit(0);
    ImGui::EndMenu();
}

void ToggleSnapping() {
    if (Preference* preference = Prefs()) {
        preference->snapping = !preference->snapping;
        preference->changed = true;
    }
}

void SetSnapTolerance(float pixels) {
    if (Prefs()) StoreClamped(Prefs()->snapTolerance, pixels, 2.0f, 40.0f);
}

void ToggleSnapTargets(int targets) {
    // Zero would flip no bit, so it is turned away before the changed flag is raised.
    if (Preference* preference = Prefs(); preference && targets != 0) {
        // Flips each given bit on its own: 0x6 applied to a stored 0x5 gives 0x3.
        preference->snapTargets ^= targets;
        preference->changed = true;
    }
}

void SetSnapGridSpacing(float metres) {
    if (Prefs()) StoreClamped(Prefs()->snapGridSpacing, metres, 0.01f, 1000.0f);
}

void RenderSnappingMenu() {
    Preference* preference = Prefs();
    char text[256];
    Labelled(text, "Snapping", "snapping");
    if (preference == nullptr || !ImGui::BeginMenu(text)) return;
    Labelled(text, "Snapping On", "snap.on");
    if (ImGui::MenuItem(text, ViewShortcutLabel("F3"), preference->snapping)) ToggleSnapping();
    ImGui::Separator();
    struct Target {
        int bits;
        const char* label;
        const char* id;
    };
    // The bits are written as numbers here, so they have to be kept in step with
    // Tarn::Plan::SnapTarget by hand.
    static constexpr Target kTargets[] = {
            {0x1, "Vertices", "snap.vertices"},
            {0x2, "Edges", "snap.edges"},
            {0x4, "Midpoints", "snap.midpoints"},
            {0x8, "Grid", "snap.grid"},
            {0x10, "POIs and Route Nodes", "snap.points"},
            {0x20, "Perpendicular", "snap.perpendicular"},
    };
    for (const Target& target : kTargets) {
        Labelled(text, target.label, target.id);
        if (ImGui::MenuItem(text, nullptr, (preference->snapTargets & target.bits) != 0))
            ToggleSnapTargets(target.bits);
    }
    ImGui::Separator();
    Labelled(text, "Tolerance", "snap.tolerance");
    if (ImGui::BeginMenu(text)) {
        // The check mark goes by the nearest whole pixel: 8.4 checks 8 px, while 14 checks none.
        for (int pixels : {4, 6, 8, 10, 12, 16, 20}) {
            char label[32];
            std::snprintf(label, sizeof label, "%d px##%d", pixels, pixels);
            if (ImGui::MenuItem(label, nullptr,
                                int(std::lround(preference->snapTolerance)) == pixels))
                SetSnapTolerance(float(pixels));
        }
        ImGui::EndMenu();
    }
    Labelled(text, "Grid Spacing", "snap.grid.spacing");
    if (ImGui::BeginMenu(text)) {
        for (float metres : {0.1f, 0.25f, 0.5f, 1.0f, 2.0f, 5.0f, 10.0f}) {
            char label[32];
            std::snprintf(label, sizeof label, "%g m##%g", double(metres), double(metres));
            // Exact comparison works because a click stores the same float constant, and these
            // spacings lie inside the setter's range, so clamping leaves them alone. A spacing of
            // 0.3 checks none.
            if (ImGui::MenuItem(label, nullptr, preference->snapGridSpacing == metres))
                SetSnapGridSpacing(metres);
        }
        ImGui::EndMenu();
    }
    ImGui::EndMenu();
}

// Adds its two submenus straight to the menu being drawn, so there is no enclosing submenu to open
// or close here.
void RenderAntialiasingMenu() {
    Preference* preference = Prefs();
    if (preference == nullptr) return;
    char text[256];
    Labelled(text, "FXAA", "fxaa");
    if (ImGui::BeginMenu(text)) {
        if (ImGui::MenuItem(Localize("Enabled"), nullptr, preference->fxaa))
            SetFXAAEnabled(!preference->fxaa);
        ImGui::EndMenu();
    }
    Labelled(text, "MSAA", "msaa");
    if (ImGui::BeginMenu(text)) {
        // One sample stands for MSAA switched off.
        if (ImGui::MenuItem(Localize("None"), nullptr, preference->msaaSamples == 1))
            SetMSAASamples(1);
        for (int n = 2; n <= 4; ++n) {
            char label[16];
            std::snprintf(label, sizeof label, "X %d", n);
            if (ImGui::MenuItem(label, nullptr, preference->msaaSamples == n)) SetMSAASamples(n);
        }
        ImGui::EndMenu();
    }
}

} // namespace Tarn::Studio::IntegrationUI
