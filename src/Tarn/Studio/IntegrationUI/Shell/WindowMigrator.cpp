/*
 * Keeps the registered editor panels and decides in each frame where they are drawn. A panel's
 * host names the UI screen it belongs to, and an optional open hook can hide it or be told of a
 * click. For the main screen, render marks dock slots as shown or not and then lets DockLayout
 * draw them; panels without a slot get a window of their own. The Window menu changes the host,
 * which the next render picks up.
 */
#include "Tarn/Studio/IntegrationUI/Shell/WindowMigrator.h"

#include "Tarn/Studio/IntegrationUI/DockLayout.h"
#include "Tarn/Studio/IntegrationUI/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/Shell/MainLayout.h"
#include "Tarn/Studio/IntegrationUI/WindowRegistry.h"
#include "Tarn/Studio/Localize.h"
#include "Tarn/UI/ScreenUI.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace Tarn::Studio::IntegrationUI {

namespace {

/// The window key of a label: the text after "###" (the whole label without one).
std::string LabelKey(const std::string& label) {
    // "Layers###layers" gives "layers", so a translated title still matches its dock slot.
    const std::size_t at = label.find("###");
    return at == std::string::npos ? label : label.substr(at + 3);
}

} // namespace

UI::ScreenUI* MainUiScreen() {
    return dynamic_cast<UI::ScreenUI*>(GlobalContext::Instance().uiScreen);
}

WindowMigrator& WindowMigrator::Instance() {
    static WindowMigrator migrator;
    return migrator;
}

void WindowMigrator::init(Context* context) {
    mContext = context;
    mInitialized = true;
}

void WindowMigrator::addHost(UI::ScreenUI* host) {
    if (host != nullptr && std::find(mHosts.begin(), mHosts.end(), host) == mHosts.end()) {
        mHosts.push_back(host);
    }
}

WindowMigrator::MigrationData& WindowMigrator::add(RenderFunction render, const std::string& label,
                                                   DockIdProvider dockIdProvider, OpenHook openHook,
                                                   UI::ScreenUI* host) {
    // Held by pointer and not deleted here, so the returned reference stays valid when mPanels
    // grows.
    auto* panel = new MigrationData;
    panel->host = host;
    panel->label = label;
    panel->id = ImHashStr(label.c_str());
    panel->render = std::move(render);
    panel->dockIdProvider = std::move(dockIdProvider);
    panel->openHook = std::move(openHook);
    mPanels.push_back(panel);
    return *panel;
}

bool WindowMigrator::IsShown(const MigrationData& panel) {
    // Null asks the hook for its state; renderMenuItems passes a bool to announce a change.
    return panel.host != nullptr && (!panel.openHook || panel.openHook(nullptr));
}

void WindowMigrator::render(UI::ScreenUI* host) {
    // Providers are asked at the first render, not in add, so they may depend on things set up
    // after registration.
    if (mFirstRender) {
        mFirstRender = false;
        for (MigrationData* panel : mPanels) {
            if (panel->dockIdProvider) panel->dockRequest = panel->dockIdProvider();
        }
    }
    if (host == nullptr) return;
    DockLayout& dock = DockLayout::Get();
    const bool mainHost = host == MainUiScreen();
    for (MigrationData* panel : mPanels) {
        const std::string key = LabelKey(panel->label);
        DockPanel* docked = nullptr;
        for (DockPanel& candidate : dock.panels()) {
            if (candidate.key == key) docked = &candidate;
        }
        if (mainHost && docked != nullptr) {
            // Written for closed panels too, so their slot is marked hidden. This must come before
            // dock.render below.
            docked->shown = panel->host == host && IsShown(*panel);
            continue;
        }
        if (panel->host != host || !IsShown(*panel)) continue;
        // A panel without a dock slot in this window: a window of its own.
        ImGui::SetNextWindowSize(ImVec2(480, 320), ImGuiCond_FirstUseEver);
        if (ImGui::Begin(panel->label.c_str())) panel->render(host, panel->userData);
        // Dear ImGui requires End even when Begin returned false, as for a collapsed window.
        ImGui::End();
    }
    if (mainHost) {
        if (const DockLayout::Area* areas = LastDockAreas()) {
            dock.render(areas);
        }
    }
    // Windows that draw their own Dear ImGui window (expansions).
    for (WindowRecord* record : WindowRegistry::Instance()) {
        if (record->screen == host && record->draw) record->draw(host, record->userData);
    }
}

void WindowMigrator::renderMenuItems() {
    for (MigrationData* panel : mPanels) {
        std::string text = Localize(panel->name.empty() ? panel->label.c_str() : panel->name.c_str());
        // Dear ImGui restarts the id at each ###, so this suffix overrides the label's own key and
        // the number tells the items apart.
        text += "###menu.windows.migrator";
        text += std::to_string(panel->id);
        const bool checked = IsShown(*panel);
        if (ImGui::MenuItem(text.c_str(), nullptr, checked)) {
            bool now = !checked;
            // The hook may change now through the pointer, and the branch below follows the
            // result.
            if (panel->openHook) panel->openHook(&now);
            if (now) {
                applyTarget(*panel);
            } else {
                panel->host = nullptr;
            }
        }
    }
}

void WindowMigrator::applyTarget(MigrationData& panel) {
    if (panel.dockIdProvider) panel.dockRequest = panel.dockIdProvider();
    panel.host = MainUiScreen();
}

} // namespace Tarn::Studio::IntegrationUI
