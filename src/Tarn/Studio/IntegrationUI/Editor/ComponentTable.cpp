/*
 * Starts up the studio's built-in panels and ties them to the engine. InitializeComponents
 * registers the type names, loads the icon font, posts the queue callbacks, prepares the window
 * host and dock layout, and then enters each built-in panel in both WindowMigrator and DockLayout
 * with the same body function. The remaining helpers build window labels and choose which Dear
 * ImGui context supplies the cursor or receives typed text.
 */
#include "Tarn/Studio/IntegrationUI/Editor/ComponentTable.h"
#include "Tarn/Studio/IntegrationUI/Editable/InspWindow.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Font/FontFace.h"
#include "Tarn/Core/RunnableQueue.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Widgets/HistoryTable.h"
#include "Tarn/Studio/IntegrationUI/Docking/DockLayout.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/FileBrowser/FileBrowser.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/Windows/HierarchyWindow.h"
#include "Tarn/Studio/IntegrationUI/Editable/TableWindow.h"
#include "Tarn/Studio/IntegrationUI/Windows/AssetBrowser.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/ItemKindNames.h"
#include "Tarn/Studio/IntegrationUI/App/MessageBoard.h"
#include "Tarn/Studio/IntegrationUI/App/ShellHooks.h"
#include "Tarn/Studio/IntegrationUI/Editor/WindowMigrator.h"
#include "Tarn/Studio/IntegrationUI/Windows/StreetViewerWindow.h"
#include "Tarn/Studio/IntegrationUI/App/WindowRegistry.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/Window/TextInputController.h"
#include "Tarn/UI/ScreenUI.h"
#include "Tarn/Window/WindowNode.h"
#include "Tarn/Window/WindowManager.h"

#include "Embedded/FontIconAtlas.h"

#include <imgui.h>

#include <memory>

namespace Tarn::Studio::IntegrationUI {

namespace {

/// The inspector of the selection (the project when nothing is selected).
void RenderEditable() { InspectorWindow::Render(); }

void RenderHistory() {
    // Created on the first draw and kept in a static, so the command manager is not needed before
    // the panel is shown.
    static std::unique_ptr<HistoryTable> table;
    if (!table)
        table = std::make_unique<HistoryTable>(&CommandManager::Get().History(),
                                               &CommandManager::Get());
    table->render();
}

using Body = void (*)();
// Matched by index with BuiltInPanels(): body i draws entry i, so reordering either list means
// reordering the other.
constexpr Body kBodies[7] = {RenderHierarchyWindow,   RenderTableWindow,   RenderEditable,
                             RenderHistory,           RenderMessageWindow, RenderAssetWindow,
                             RenderStreetViewerWindow};

} // namespace

const std::array<ComponentEntry, 7>& ComponentTable() { return BuiltInPanels(); }

// The key after ### gives the window its identity, so the label can change with the language. An
// entry with a negative area gets three spaces after the icon, others two.
std::string ComponentLabel(const ComponentEntry& entry) {
    std::string label = entry.icon;
    label += entry.area < 0 ? "   " : "  ";
    label += Localize(entry.title);
    label += "###";
    label += entry.key;
    return label;
}

void UpdateCursorFromUI() {
    Context* context = GlobalContext::Instance().GetEngineContext();
    if (context == nullptr || context->getWindowManager() == nullptr) return;
    WindowNode* node = context->getWindowManager()->findMouseFocusWindowNode();
    auto* ui = node != nullptr ? dynamic_cast<UI::ScreenUI*>(node->getScreen()) : nullptr;
    // Without a studio UI under the mouse, the cursor falls back to 0, the Dear ImGui arrow.
    if (ui == nullptr) {
        GetShellHooks().setCursor(0);
        return;
    }
    // GetMouseCursor reads the current context, so the UI under the mouse is made current briefly
    // and the earlier context is put back for the caller.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ui->makeCurrent();
    const int cursor = ImGui::GetMouseCursor();
    ImGui::SetCurrentContext(previous);
    GetShellHooks().setCursor(cursor);
}

void InitializeComponents() {
    // Kind names and icons before anything draws.
    RegisterAssetTypes();
    RegisterItemKinds();
    RegisterLayerTypes();
    GlobalContext& global = GlobalContext::Instance();
    Context* context = global.GetEngineContext();
    if (context != nullptr) {
        // The built-in icon font, which overlays and route marks draw their glyphs with.
        FontDescription icons;
        icons.size = 32.0f;
        icons.loadOptions = 1;
        icons.glyphSets = 1;
        icons.variantIndex = 0;
        icons.fallbackCodePoint = 63;
        icons.atlasMode = 1;
        const auto data = Embedded::FontIconAtlas();
        context->getOrCreateFont(data.data(), data.size(), "::remixicon", icons);
    }
    // Tells Dear ImGui that the backend honours cursor shapes, which UpdateCursorFromUI passes on.
    // IO belongs to a context, so one must exist.
    if (ImGui::GetCurrentContext() != nullptr) {
        ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
    }
    if (context != nullptr) {
        context->getPreRenderQueue().post(TemplateRunnable<>::create([] { UpdateCursorFromUI(); }));
        // File dialog callbacks run from the post-render queue, outside the drawing of the panels.
        context->getPostRenderQueue().post(
                TemplateRunnable<>::create([] { RunFileDialogCallback(); }));
    }

    UI::ScreenUI* host = MainUiScreen();
    WindowMigrator& migrator = WindowMigrator::Instance();
    // The migrator gets its context, host and scale before the loop below adds windows that name
    // this host.
    migrator.init(context);
    migrator.addHost(host);
    migrator.setUiScale(global.uiScale);
    WindowRegistry::Instance().SetScreen(host);

    DockLayout& dock = DockLayout::Get();
    // The layout must exist before the loop, which asks it for the slot of each panel.
    dock.buildInitialLayout();
    for (std::size_t i = 0; i < BuiltInPanels().size(); ++i) {
        const ComponentEntry& entry = BuiltInPanels()[i];
        const Body body = kBodies[i];
        const unsigned slot = BuiltInPanelSlot(dock, entry);
        WindowMigrator::DockIdProvider provider;
        // An entry with a negative area keeps an empty provider and so gives the migrator no dock
        // id. The slot is captured by value because the lambda outlives this iteration.
        if (entry.area >= 0) provider = [slot] { return static_cast<int>(slot); };
        // The wrapper drops the migrator's two arguments, since the bodies take none.
        migrator.add([body](UI::ScreenUI*, void*) { body(); }, ComponentLabel(entry), provider, {},
                     host);
        DockPanel panel;
        panel.key = entry.key;
        panel.icon = entry.icon;
        panel.title = entry.title;
        panel.target = slot;
        panel.content = body;
        if (body == RenderStreetViewerWindow) {
            // The dock shares the window's own flag by address, so both see the same open state.
            // whileClosed supplies the function for the time the panel is closed.
            panel.open = &StreetViewerWindow::Instance().open;
            panel.whileClosed = FollowStreetViewSelection;
        }
        dock.addPanel(std::move(panel));
    }

    // Typed text goes to the Dear ImGui context of the UI that has the keyboard focus.
    TextInputController::Get().beginFrameHook = [] {
        Context* engine = GlobalContext::Instance().GetEngineContext();
        // With no window manager or no focused studio UI, the current context is left as it is.
        if (engine == nullptr || engine->getWindowManager() == nullptr) return;
        WindowNode* focused = engine->getWindowManager()->getFocusedWindowNode();
        if (auto* ui = focused != nullptr ? dynamic_cast<UI::ScreenUI*>(focused->getScreen())
                                          : nullptr) {
            // Unlike in UpdateCursorFromUI, the context stays current afterwards, because the
            // typed text that follows must reach it.
            ui->makeCurrent();
        }
    };
}

} // namespace Tarn::Studio::IntegrationUI
