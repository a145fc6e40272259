/*
 * Draws the editor's main menus anew in each frame. RenderMainMenuBar first takes a snapshot of
 * what is enabled, shown or checked and passes it to the menu functions that depend on it. Entries
 * then fire registered shortcuts, call action and popup functions directly, or call hooks
 * installed in MainMenuBarHooks. Enabled expansions add to the Tools and Window menus and get a
 * turn on the bar itself after Help. No bar is opened here, so the caller must already have one
 * open.
 */
#include "Tarn/Studio/IntegrationUI/Shell/MainMenuBar.h"

#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Command/LanguageRegistry.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/Cloud/AccountSession.h"
#include "Tarn/Studio/IntegrationUI/Cloud/PopupSoftwareUpdate.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionBase.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Shell/FileAction.h"
#include "Tarn/Studio/IntegrationUI/Shell/PopupKeyboardShortcuts.h"
#include "Tarn/Studio/IntegrationUI/Shell/QuitPrompt.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Core/OpenWithShell.h"
#include "Tarn/Studio/IntegrationUI/App/PlatformHelpers.h"
#include "Tarn/Studio/IntegrationUI/App/Preference.h"
#include "Tarn/Studio/IntegrationUI/Shell/ViewSettings.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/Window/ShortcutManager.h"
#include "Tarn/Studio/Window/Window.h"

#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace Tarn::Studio::IntegrationUI {

namespace {

/// "Localized text###id" in a rotating buffer ("##id" when the text is empty).
const char* Label(const char* english, const char* id) {
    // The four buffers are used in turn, so a returned pointer stays good until the fourth later
    // call overwrites it. That is enough for labels passed straight to ImGui; a caller must not
    // keep one.
    static char buffers[4][512];
    static int next = 0;
    char* buffer = buffers[next++ & 3];
    const char* text = Localize(english);
    if (text == nullptr || *text == '\0') std::snprintf(buffer, 512, "##%s", id);
    else std::snprintf(buffer, 512, "%s###%s", text, id);
    return buffer;
}

const char* ShortcutLabel(const char* text) {
    ShortcutManager& shortcuts = ShortcutManager::Main();
    // The text passed in is the lookup key and must match the registered shortcut; what the menu
    // shows is whatever GetLabel returns for it.
    return shortcuts.GetLabel(shortcuts.Find(text));
}

void Fire(const char* text) {
    ShortcutManager& shortcuts = ShortcutManager::Main();
    // Runs the action registered for the shortcut, so the menu needs no copy of that action.
    shortcuts.Invoke(shortcuts.Find(text));
}

/// A menu item that shows and fires a registered shortcut.
void ShortcutItem(const char* english, const char* id, const char* shortcut, bool enabled = true) {
    if (ImGui::MenuItem(Label(english, id), ShortcutLabel(shortcut), false, enabled))
        Fire(shortcut);
}

template <typename Hook> void ForEachEnabledExpansion(Hook hook) {
    for (ExpansionBase* expansion : ExpansionRegistry::Instance().Expansions()) {
        // isEnabled is asked again on each walk, so an expansion that gets switched off loses its
        // menu entries the next time the menus are drawn.
        if (expansion != nullptr && expansion->isEnabled()) hook(*expansion);
    }
}

void RenderTitleMenu(GlobalContext& global, const MainMenuState& state) {
    // The first menu bears the main window's name, with a fixed name as fallback. Its id is
    // constant, so a renamed window still has the same menu.
    const std::string name =
            global.mainWindow != nullptr ? global.mainWindow->name : std::string("Tessary");
    if (!ImGui::BeginMenu(Label(name.c_str(), "menu.title"))) return;
    Preference* preference = global.GetPreference();
    if (ImGui::BeginMenu(Label("Locale", "menu.title.locale"))) {
        const int current = state.checkedLocale;
        auto choose = [preference](int value) {
            // Picking the locale already in use does not set the changed mark, and without a
            // preference object the pick is ignored.
            if (preference != nullptr && preference->locale != value) {
                preference->locale = value;
                preference->changed = true;
            }
        };
        // Say what the choice changes: the editor's own texts are not translated by it.
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 24.0f);
        ImGui::TextDisabled("%s", Localize("Chooses the list of POI categories and the language "
                                           "new projects start with. The editor's own texts "
                                           "stay in English."));
        ImGui::PopTextWrapPos();
        ImGui::Separator();
        // The system's locale is read once: reading it sets the C library's character locale.
        static const int system = LanguageRegistry::ResolveLocale(-1, GetCurrentLocaleName());
        // The entry stores -1 and not the resolved index, so the preference goes on meaning
        // "follow the system"; the resolved locale's name only appears beside it.
        if (ImGui::MenuItem(Label("System", "menu.title.locale.system"),
                            LanguageRegistry::LocaleName(system), current == -1))
            choose(-1);
        ImGui::Separator();
        for (int i = 0; i < LanguageRegistry::kLocaleCount; ++i) {
            const char* code = LanguageRegistry::LocaleName(i);
            // Label copies the id into its own buffer, so this local array can be filled again on
            // the next pass.
            char id[48];
            std::snprintf(id, sizeof id, "menu.title.locale.%s", code);
            if (ImGui::MenuItem(Label(LanguageRegistry::LanguageName(i), id), code, current == i))
                choose(i);
        }
        ImGui::EndMenu();
    }
    ImGui::Separator();
    if (ImGui::MenuItem(Label("Check for update", "menu.title.check.for.update")))
        OpenSoftwareUpdatePopup();
    ImGui::Separator();
    const auto& notice = MainMenuBarHooks::Get().openSourceNotice;
    // An unset hook disables its entry, and a disabled MenuItem does not return true, so an empty
    // hook is never called. The Export and Sync entries rely on the same rule.
    if (ImGui::MenuItem(
                Label("Open Source Software Notice", "menu.title.open.source.software.notice"),
                nullptr, false, static_cast<bool>(notice)))
        notice();
    ImGui::EndMenu();
}

void RenderFileMenu(GlobalContext& global, const MainMenuState& state) {
    if (!ImGui::BeginMenu(Label("File", "menu.file"))) return;
    ShortcutItem("New", "menu.file.new", "MOD+N");
    ImGui::Separator();
    ShortcutItem("Open", "menu.file.open", "MOD+O");
    Preference* preference = global.GetPreference();
    // openRecentEnabled implies that the preference exists and its list is not empty. A disabled
    // BeginMenu returns false, which is why the pointer is used below without a null test.
    if (ImGui::BeginMenu(Label("Open Recent", "menu.file.open.recent"), state.openRecentEnabled)) {
        // A copy: opening a project reorders the list.
        const std::vector<std::string> paths = preference->recentProjects;
        for (const std::string& path : paths) {
            if (ImGui::MenuItem(path.c_str()))
                RunAfterUnsavedPrompt([path] { OpenProjectFile(path); });
        }
        ImGui::EndMenu();
    }
    ImGui::Separator();
    ShortcutItem("Save", "menu.file.save", "MOD+S");
    ShortcutItem("Save as..", "menu.file.save-as", "MOD+SHIFT+S");
    ImGui::Separator();
    if (ImGui::BeginMenu(Localize("Import"))) {
        ImGui::PushID("import");
        ImGui::PushID("Project");
        if (ImGui::MenuItem(Localize("Project"))) FileAction::ImportProject();
        ImGui::PopID();
        ImGui::PushID("GeoJSON");
        if (ImGui::BeginMenu(Localize("GeoJSON"))) {
            std::vector<Identifiable*>& targets = global.NextScratchList();
            Project* project = global.GetEditorState();
            // The menu object lives for this frame only: render adds a clicked layer to the
            // targets and ImportGeoJSON reads them right after, in the same frame.
            GeoJSONTargetMenu menu{&targets};
            if (project != nullptr) menu.render(project->stages);
            FileAction::ImportGeoJSON(targets);
            ImGui::EndMenu();
        }
        ImGui::PopID();
        ImGui::PopID();
        ImGui::EndMenu();
    }
    // Reuses uploadEnabled, which stands for an open project with a file path; merging has the
    // same requirement as uploading.
    if (ImGui::MenuItem(Localize("Merge Project..."), nullptr, false, state.uploadEnabled))
        FileAction::MergeProject();
    if (ImGui::BeginMenu(Localize("Export"))) {
        ImGui::PushID("export");
        const MainMenuBarHooks& hooks = MainMenuBarHooks::Get();
        if (ImGui::MenuItem(Localize("GeoJSON"), nullptr, false,
                            static_cast<bool>(hooks.exportGeoJSON)))
            hooks.exportGeoJSON();
        if (ImGui::MenuItem(Localize("3D Format"), nullptr, false,
                            static_cast<bool>(hooks.export3DFormat)))
            hooks.export3DFormat();
        ImGui::PopID();
        ImGui::EndMenu();
    }
    ImGui::Separator();
    ShortcutItem("Quit", "menu.file.quit", "MOD+Q");
    ImGui::EndMenu();
}

void RenderSyncMenu(const MainMenuState& state) {
    // The flag is tested before BeginMenu, because calling BeginMenu would already put the menu's
    // title on the bar.
    if (!state.syncShown || !ImGui::BeginMenu(Label("Sync", "menu.sync"))) return;
    const MainMenuBarHooks& hooks = MainMenuBarHooks::Get();
    // Both an open project with a file path and an installed hook are needed; if either is missing
    // the entry is shown disabled.
    if (ImGui::MenuItem(Label("Upload Project", "menu.sync.upload.project"), "", false,
                        state.uploadEnabled && static_cast<bool>(hooks.uploadProject)))
        hooks.uploadProject();
    if (ImGui::MenuItem(Label("Download Project", "menu.sync.download.project"), "", false,
                        static_cast<bool>(hooks.downloadProject)))
        // Asked before the download starts: the download may write over the current project's files.
        RunAfterUnsavedPrompt([&hooks] {
            // Capturing hooks by reference works even if the prompt is answered in a later frame,
            // because it refers to the static object in MainMenuBarHooks::Get.
            hooks.downloadProject([](const std::string& path) { OpenProjectFile(path); });
        });
    ImGui::EndMenu();
}

void RenderEditMenu(const MainMenuState& state) {
    if (!ImGui::BeginMenu(Label("Edit", "menu.edit"))) return;
    // Only Undo and Redo are greyed out from the snapshot; the other entries of this menu stay
    // enabled whatever is selected.
    ShortcutItem("Undo", "menu.edit.undo", "MOD+Z", state.undoEnabled);
    ShortcutItem("Redo", "menu.edit.redo", "MOD+Y", state.redoEnabled);
    ImGui::Separator();
    ShortcutItem("Copy", "menu.edit.copy", "MOD+C");
    ShortcutItem("Cut", "menu.edit.cut", "MOD+X");
    ShortcutItem("Paste", "menu.edit.paste", "MOD+V");
    ImGui::Separator();
    ShortcutItem("Move By...", "menu.edit.move.by", "MOD+M");
    ImGui::EndMenu();
}

void RenderViewMenu(const MainMenuState& state) {
    if (!ImGui::BeginMenu(Label("View", "menu.view"))) return;
    // Scopes the short ids used below, such as "toggle" and "zoom.all", which carry no menu prefix
    // of their own.
    ImGui::PushID("menu.view");
    if (ImGui::BeginMenu(Label("Screen", "screen"))) {
        RenderScreenSettingsMenu(0, "Perspective");
        RenderScreenSettingsMenu(1, "Top");
        RenderScreenSettingsMenu(2, "Right");
        ImGui::EndMenu();
    }
    // The wording follows the snapshot while the id stays "toggle", so ImGui sees one item. After
    // a click the text changes with the next frame's snapshot.
    if (ImGui::MenuItem(Label(state.gridsShown ? "Hide All Grids" : "Show All Grids", "toggle"),
                        ShortcutLabel("MOD+SHIFT+'")))
        Fire("MOD+SHIFT+'");
    ImGui::Separator();
    if (ImGui::BeginMenu(Label("Stage", "menu.stage"))) {
        RenderOffStageOpacityMenu();
        ImGui::EndMenu();
    }
    ImGui::Separator();
    if (ImGui::BeginMenu(Label("Shape", "menu.shape"))) {
        RenderShapeFillOpacityMenu();
        ImGui::EndMenu();
    }
    ImGui::Separator();
    if (ImGui::BeginMenu(Label("Label", "menu.label"))) {
        RenderLabelSizeMenu();
        ImGui::EndMenu();
    }
    ImGui::Separator();
    if (ImGui::BeginMenu(Label("Antialiasing", "menu.antialiasing"))) {
        RenderAntialiasingMenu();
        ImGui::EndMenu();
    }
    RenderTileCacheMenu();
    ImGui::Separator();
    // North-up once; Screen > Top keeps it so ("Top Views North-Up").
    if (ImGui::MenuItem(Label("North Up", "north.up"), ShortcutLabel("SHIFT+N"))) Fire("SHIFT+N");
    ShortcutItem("Zoom to Layer", "zoom.layer", "SHIFT+L");
    ShortcutItem("Zoom to Stage", "zoom.stage", "SHIFT+G");
    ShortcutItem("Zoom to All", "zoom.all", "SHIFT+A");
    ImGui::Separator();
    RenderSnappingMenu();
    ImGui::PopID();
    ImGui::EndMenu();
}

void RenderAssetMenu() {
    if (!ImGui::BeginMenu(Label("Asset", "menu.asset"))) return;
    // The shortcut text is only displayed here: unlike ShortcutItem, this entry and the next call
    // AssetAction directly, without going through the shortcut manager.
    if (ImGui::MenuItem(Label("Import Asset File(s)", "menu.asset.import.files"),
                        ShortcutLabel("MOD+SHIFT+I")))
        AssetAction::ImportAsset();
    if (ImGui::MenuItem(Label("Import Asset Folder", "menu.asset.import.folder"),
                        ShortcutLabel("MOD+ALT+SHIFT+I")))
        AssetAction::ImportAssetFolder();
    ImGui::EndMenu();
}

void RenderToolsMenu() {
    if (!ImGui::BeginMenu(Label("Tools", "menu.tools"))) return;
    if (ImGui::BeginMenu(Label("Project", "menu.tools.project"))) {
        // Takes effect at once without asking, and since no command is pushed, Undo does not bring
        // the old ids back.
        if (ImGui::MenuItem(Label("Resequence UID", "menu.tools.project.resequence.uid")))
            ResequenceObjectIds();
        ImGui::EndMenu();
    }
    // Called before EndMenu, so whatever the expansions draw lands inside the open Tools menu,
    // below the built-in entries.
    ForEachEnabledExpansion([](ExpansionBase& expansion) { expansion.renderToolMenu(); });
    ImGui::EndMenu();
}

void RenderWindowMenu() {
    if (!ImGui::BeginMenu(Label("Window", "menu.window"))) return;
    // The hook adds its entries to the menu that is already open; when it is unset, the menu holds
    // only what the expansions draw.
    if (const auto& items = MainMenuBarHooks::Get().windowMenuItems) items();
    ForEachEnabledExpansion([](ExpansionBase& expansion) { expansion.renderWindowMenu(); });
    ImGui::EndMenu();
}

void RenderUserMenu(const MainMenuState& state) {
    if (!state.userShown || !ImGui::BeginMenu(Label("User", "menu.user"))) return;
    char email[512];
    // The address is the visible text and the part after "###" a fixed id, so the entry stays the
    // same item for a different account. Clicking it does nothing, as the result of MenuItem is
    // not used.
    std::snprintf(email, sizeof email, "%s###menu.user.email", AccountSession::GetEmail().c_str());
    ImGui::MenuItem(email);
    if (ImGui::MenuItem(Label("Sign Out", "menu.user.signout"))) AccountSession::Get().SignOut();
    ImGui::EndMenu();
}

void RenderHelpMenu() {
    if (!ImGui::BeginMenu(Label("Help", "menu.help"))) return;
    if (ImGui::BeginMenu(Label("Documentation", "menu.help.documentation"))) {
        if (ImGui::MenuItem(Label("ko_KR", "menu.help.documentation.ko_KR")))
            OpenWithShell(DocumentationAddress("ko_KR"));
        if (ImGui::MenuItem(Label("en_US", "menu.help.documentation.en_US")))
            OpenWithShell(DocumentationAddress("en_US"));
        ImGui::EndMenu();
    }
    if (ImGui::MenuItem(Label("Keyboard Shortcuts", "menu.help.shortcuts")))
        OpenKeyboardShortcuts();
    ImGui::EndMenu();
}

} // namespace

MainMenuBarHooks& MainMenuBarHooks::Get() {
    // Created on first use and read again whenever the menus are drawn, so a hook installed later
    // enables its entry from the next drawing on.
    static MainMenuBarHooks hooks;
    return hooks;
}

std::string DocumentationAddress(const char* locale) {
    // A variable that is set but empty counts as not set, and the host from the hooks is used.
    const char* overridden = std::getenv("TESSARY_DOCUMENTATION_HOST");
    std::string host = overridden != nullptr && *overridden != '\0'
                               ? overridden
                               : MainMenuBarHooks::Get().documentationHost;
    while (!host.empty() && host.back() == '/') host.pop_back();
    // Trailing slashes are gone by now, so the join never doubles them: host "h//" with locale
    // "en_US" gives "h/Tessary/Tessary-en_US.html".
    return host + "/Tessary/Tessary-" + locale + ".html";
}

MainMenuState ComputeMainMenuState() {
    GlobalContext& global = GlobalContext::Instance();
    MainMenuState state;
    const Preference* preference = global.GetPreference();
    const Project* project = global.GetEditorState();
    // The File menu dereferences the preference on the strength of this flag, so the null test has
    // to stay part of it.
    state.openRecentEnabled = preference != nullptr && !preference->recentProjects.empty();
    // A project that was never saved has an empty path, which keeps Upload and Merge disabled
    // until it has a file.
    state.uploadEnabled = project != nullptr && !project->path.empty();
    state.undoEnabled = CommandManager::Get().CanUndo();
    state.redoEnabled = CommandManager::Get().CanRedo();
    state.userShown = AccountSession::IsSignedIn();
    // Staff status is asked for only when someone is signed in, so the Sync menu never appears
    // without the User menu.
    state.syncShown = state.userShown && AccountSession::IsStaff();
    state.gridsShown = global.GetFlag(GlobalFlag::GridToggle, true);
    // Without a preference, -1 puts the check mark on the System entry.
    state.checkedLocale = preference != nullptr ? preference->locale : -1;
    return state;
}

void RenderMainMenuBar() {
    GlobalContext& global = GlobalContext::Instance();
    // Taken once before drawing, so an action fired from one menu cannot change what the later
    // menus show in the same frame.
    const MainMenuState state = ComputeMainMenuState();
    // The returned number of pushed style values must be popped after the last menu; otherwise the
    // compact spacing would leak into whatever is drawn next.
    const int pushed = ::ImGuiEx::PushCompactSpacing(ImGui::GetFrameHeight());
    RenderTitleMenu(global, state);
    RenderFileMenu(global, state);
    RenderSyncMenu(state);
    RenderEditMenu(state);
    RenderViewMenu(state);
    RenderAssetMenu();
    RenderToolsMenu();
    RenderWindowMenu();
    RenderUserMenu(state);
    RenderHelpMenu();
    // Runs after Help but before the pop, so menus added by expansions follow the built-in ones
    // and get the same compact spacing.
    ForEachEnabledExpansion([](ExpansionBase& expansion) { expansion.renderMainMenu(); });
    ::ImGuiEx::PopStyleVars(pushed);
}

} // namespace Tarn::Studio::IntegrationUI
