#include "Tarn/Studio/IntegrationUI/Cloud/PopupDownloadProject.h"
#include "Tarn/Studio/IntegrationUI/Dialogs/ConfirmBoxCopyAssets.h"
#include "Tarn/Studio/IntegrationUI/Cloud/PopupUploadProject.h"
#include "Tarn/Studio/IntegrationUI/Editor/StartUp.h"
#include "Tarn/Studio/IntegrationUI/FileBrowser/NativeMessage.h"

#include "Tarn/Window/Application.h"
#include "Tarn/Scene/ApplicationConfig.h"
#include "Tarn/Scene/ApplicationConfigProvider.h"
#include "Tarn/Core/CacheFolder.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Http/PostJson.h"
#include "Tarn/Http/ThreadPool.h"
#include "Tarn/Core/InputManager.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Core/NextScratchBuffer.h"
#include "Tarn/Resource/ResourceRegistry.h"
#include "Tarn/Core/RunnableQueue.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Studio/IntegrationUI/Cloud/AccountSession.h"
#include "Tarn/Studio/IntegrationUI/Cloud/CloudServices.h"
#include "Tarn/Studio/IntegrationUI/CloudDocument/DocumentTransferProject.h"
#include "Tarn/Studio/IntegrationUI/Catalog/CategoryCatalog.h"
#include "Tarn/Studio/IntegrationUI/Command/AssetEditHelpers.h"
#include "Tarn/Studio/IntegrationUI/Docking/DockLayout.h"
#include "Tarn/Studio/IntegrationUI/Shell/FileAction.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionBase.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/App/MessageBoard.h"
#include "Tarn/Studio/Widgets/Notifications.h"
#include "Tarn/Plan/Plan.h"
#include "Tarn/Studio/IntegrationUI/Plan/InteractionHandler.h"
#include "Tarn/Studio/IntegrationUI/Plan/LinkInteractionHandler.h"
#include "Tarn/Studio/IntegrationUI/EditorState/DrawingHooks.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanDelegator.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanDrawingCache.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanViewSetup.h"
#include "Tarn/Core/FileHelpers.h"
#include "Tarn/Studio/IntegrationUI/App/PlatformHelpers.h"
#include "Tarn/Studio/IntegrationUI/App/Preference.h"
#include "Tarn/Studio/IntegrationUI/App/SettingsLock.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/DefaultProject.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Saver.h"
#include "Tarn/Studio/IntegrationUI/Editor/ComponentTable.h"
#include "Tarn/Studio/IntegrationUI/Editor/EditorFrame.h"
#include "Tarn/Studio/IntegrationUI/Editor/FSMEditorEntry.h"
#include "Tarn/Studio/IntegrationUI/Editor/InputProbe.h"
#include "Tarn/Studio/IntegrationUI/Editor/LandingBackground.h"
#include "Tarn/Studio/IntegrationUI/Editor/ScenePickSelection.h"
#include "Tarn/Studio/IntegrationUI/Editor/SceneSetup.h"
#include "Tarn/Studio/IntegrationUI/Editor/ScreenLayout.h"
#include "Tarn/Studio/IntegrationUI/Editor/ScreenOverlays.h"
#include "Tarn/Studio/IntegrationUI/App/ShellHooks.h"
#include "Tarn/Carto/POIAtlas.h"
#include "Tarn/Studio/IntegrationUI/AR/ARModeHooks.h"
#include "Tarn/Studio/IntegrationUI/AR/ARShellHooks.h"
#include "Tarn/Studio/IntegrationUI/ARModes/ARModeSetUp.h"
#include "Tarn/Studio/IntegrationUI/ARAtlas/PopupPOIAtlasGenerator.h"
#include "Tarn/Studio/IntegrationUI/AREditables/EditableRegistrationsAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/RouteServerHooks.h"
#include "Tarn/Studio/IntegrationUI/ARModel/StateMachineStore.h"
#include "Tarn/Studio/IntegrationUI/Shell/IdleFrameThrottle.h"
#include "Tarn/Studio/Widgets/ButtonBar.h"
#include "Tarn/Studio/IntegrationUI/App/BaseMapPanel.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditableProject.h"
#include "Tarn/Studio/IntegrationUI/Menus/ContextMenus.h"
#include "Tarn/Studio/IntegrationUI/EditorState/InteractionModes.h"
#include "Tarn/Studio/IntegrationUI/Shell/MainMenuBar.h"
#include "Tarn/Studio/IntegrationUI/Shell/QuitPrompt.h"
#include "Tarn/Studio/IntegrationUI/App/RefreshProjectCRS.h"
#include "Tarn/Studio/IntegrationUI/Editor/WindowMigrator.h"
#include "Tarn/Studio/IntegrationUI/Shell/ShortcutTable.h"
#include "Tarn/Studio/IntegrationUI/App/ViewMessageBoardLogger.h"
#include "Tarn/Studio/Window/ShortcutManager.h"
#include "Tarn/Studio/Command/LanguageRegistry.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/Window/Window.h"
#include "Tarn/UI/InstanceUI.h"
#include "Tarn/UI/ScreenUI.h"
#include "Tarn/Window/Window.h"
#include "Tarn/Window/WindowNode.h"
#include "Tarn/Window/WindowManager.h"
#include "Tarn/VisualFSM/Editor/EditorWindow.h"
#include "Tarn/VisualFSM/Editor/SaveLoadEditor.h"
#include "Tarn/VisualFSM/FSMProject.h"

#include <SDL2/SDL.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

namespace Tarn::Studio::IntegrationUI {

namespace {

constexpr int kVersion[3] = {1, 6, 4};

constexpr const char* kConfig = R"({
    "resource": {"loaders": ["KTX", "GLTF", "Image", "Assimp"]},
    "renderer": {"clearOptions": {"color": [0.0, 0.0, 0.0, 1.0]}},
    "screens": [{
        "scene": {
            "directionalLight": {"isShadowCaster": true, "isLightCaster": true, "shadowQuality": 1},
            "shadowPlane": {"height": -0.05, "orientation": "Y_UP"}
        }
    }]
})";

/// Resident memory of the process in megabytes (from /proc/self/statm).
double ResidentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

/// TESSARY_EXIT_AFTER_FRAMES=N: logs the time to the first drawn frame, the resident memory after
/// N frames of the sign-in form when it shows, and after N frames of the editor signed in (the
/// default project open), then ends the editor (start-up measurement).
void InstallFrameProbe(Context& context, std::chrono::steady_clock::time_point start) {
    const char* text = std::getenv("TESSARY_EXIT_AFTER_FRAMES");
    const int frames = text != nullptr ? std::atoi(text) : 0;
    if (frames <= 0) return;
    context.getPostRenderQueue().post(TemplateRunnable<>::create([start, frames] {
        static int count = 0;
        static int signedIn = 0;
        if (++count == 1) {
            const double ms = std::chrono::duration<double, std::milli>(
                                      std::chrono::steady_clock::now() - start)
                                      .count();
            std::printf("tessary: first frame after %.1f ms\n", ms);
        }
        if (!AccountSession::IsSignedIn()) {
            if (count == frames) {
                std::printf("tessary: resident memory %.1f MB at the sign-in form after %d "
                            "frames\n",
                            ResidentMegabytes(), frames);
                std::fflush(stdout);
            }
            return;
        }
        if (++signedIn == frames) {
            std::printf("tessary: resident memory %.1f MB signed in after %d frames\n",
                        ResidentMegabytes(), frames);
            std::fflush(stdout);
            GlobalContext::Instance().RequestQuit();
        }
    }));
}

/// TESSARY_INPUT_PROBE=1: logs "tessary: sign-in form shown" and, once signed in, "tessary: editor
/// shown"; then, for every key
/// that goes down in the main window, when the first frame drawn after it was on the screen (the
/// steady clock in nanoseconds, the clock of CLOCK_MONOTONIC) and how long the editor itself
/// worked on that frame, from its start to the end of its drawing commands (input benchmark).
/// Every frame on the screen that shows a view moved or changed by a drag (InputProbe: the left
/// button held, the pointer elsewhere than in the last frame on the screen) logs its frame work
/// too, with the time it was on the screen. A frame skipped as unchanged or dropped by the
/// renderer is on the screen in no form and logs nothing. The
/// frames drawn right after a key's first one (what the key changed may show only in a later
/// frame: the plan takes in a command in the frame after it ran) log "key N followed by a frame
/// shown at", up to 8 of them within a second, until a frame draws nothing. The left button let
/// go (where a click selects) logs the same as a key, as "click shown at" and "click followed
/// by a frame shown at".
void InstallInputProbe(Context& context, Studio::Window& window) {
    if (std::getenv("TESSARY_INPUT_PROBE") == nullptr) return;
    using Clock = std::chrono::steady_clock;
    struct Probe {
        Clock::time_point frameStart;
        Clock::time_point applied;
        bool pending = false;
        int code = 0;
        bool click = false;    // the pending input is the left button let go, not a key
        bool leftDown = false; // the left button held at the last input step
        bool shown = false;
        InputProbe drags;
        std::uint64_t framesDrawn = 0; // the main window's count after the last probed frame
        int following = 0;             // frames after a key's first one still to log (for a second)
        Clock::time_point keyShown;
    };
    static Probe probe;
    context.getWindowManager()->getBeginQueue().post(
            TemplateRunnable<>::create([] { probe.frameStart = Clock::now(); }));
    context.getPostInputQueue().post(TemplateRunnable<>::create([&window] {
        const Tarn::Window* engine = window.getEngineWindow();
        const InputManager* queue = engine != nullptr ? engine->getInputQueue() : nullptr;
        if (queue == nullptr || !probe.shown) return;
        const InputSnapshot& snapshot = queue->getSnapshot();
        // A chord is timed from its last key: a modifier pressed alone changes nothing on the
        // screen, so its frame is shown only once the key that completes the chord is in.
        for (const InputSnapshot::Key& key : snapshot.keys) {
            if ((key.state & 0x0F) == InputSnapshot::KEY_DOWN) {
                probe.pending = true;
                probe.code = key.code;
                probe.click = false;
                probe.applied = Clock::now();
            }
        }
        // A click is timed from the left button's release, where a click selects.
        const bool leftDown = (snapshot.buttons & InputSnapshot::BUTTON_LEFT) != 0;
        if (probe.leftDown && !leftDown) {
            probe.pending = true;
            probe.click = true;
            probe.applied = Clock::now();
        }
        probe.leftDown = leftDown;
        probe.drags.takeInput(snapshot);
    }));
    context.getPostRenderQueue().post(TemplateRunnable<>::create([&context, &window] {
        if (!probe.shown) {
            if (!AccountSession::IsSignedIn()) {
                static bool form = false;
                if (!form) std::printf("tessary: sign-in form shown\n");
                std::fflush(stdout);
                form = true;
                return;
            }
            probe.shown = true;
            std::printf("tessary: editor shown\n");
            std::fflush(stdout);
            return;
        }
        const Tarn::Window* engine = window.getEngineWindow();
        const std::uint64_t drawn = engine != nullptr ? engine->getFramesDrawn() : 0;
        const bool onScreen = drawn != probe.framesDrawn;
        probe.framesDrawn = drawn;
        InputProbe::ViewValues views{};
        if (const UnchangedFrameSources& sources = GetUnchangedFrameSources(); sources.readValues) {
            const auto values = sources.readValues();
            std::copy_n(values.begin(), views.size(), views.begin());
        }
        const bool dragged = probe.drags.takeDrawing(onScreen, views) == InputProbe::Frame::DRAG;
        if (GetUnchangedFrameSources().lastSkipped) probe.following = 0;
        if (!onScreen) return;
        if (probe.following > 0 && probe.frameStart - probe.keyShown > std::chrono::seconds(1))
            probe.following = 0;
        if (!probe.pending && !dragged && probe.following == 0) return;
        // The editor's own work on the frame ends here; then the frame is put on the screen.
        const double work =
                std::chrono::duration<double, std::milli>(Clock::now() - probe.frameStart).count();
        context.flushAndWait();
        const Clock::time_point now = Clock::now();
        const auto ns = [](Clock::time_point t) {
            return static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch())
                            .count());
        };
        if (probe.pending && probe.click) {
            std::printf("tessary: click shown at %lld ns, frame work %.2f ms, applied at %lld ns\n",
                        ns(now), work, ns(probe.applied));
            probe.following = 8;
            probe.keyShown = now;
        } else if (probe.pending) {
            std::printf(
                    "tessary: key %d shown at %lld ns, frame work %.2f ms, applied at %lld ns\n",
                    probe.code, ns(now), work, ns(probe.applied));
            probe.following = 8;
            probe.keyShown = now;
        } else if (!dragged && probe.click) {
            std::printf("tessary: click followed by a frame shown at %lld ns, frame work %.2f ms\n",
                        ns(now), work);
            --probe.following;
        } else if (!dragged) {
            std::printf(
                    "tessary: key %d followed by a frame shown at %lld ns, frame work %.2f ms\n",
                    probe.code, ns(now), work);
            --probe.following;
        } else {
            std::printf("tessary: drag frame shown at %lld ns, frame work %.2f ms\n", ns(now),
                        work);
        }
        std::fflush(stdout);
        probe.pending = false;
    }));
}

/// The account session and the forms reach the rest of the editor through these.
void ConnectCloudServices() {
    CloudServices& services = GetCloudServices();
    services.readStoredSession = [] {
        Preference* preference = GlobalContext::Instance().GetPreference();
        return preference != nullptr ? preference->storedSession : GetProcessStoredSession();
    };
    services.writeStoredSession = [](const std::string& text) {
        Preference* preference = GlobalContext::Instance().GetPreference();
        if (preference == nullptr) {
            SetProcessStoredSession(text);
            return;
        }
        preference->storedSession = text;
        // Kept at once: an editor that is killed still restores the session next time.
        GlobalContext::Instance().SavePreference();
    };
    services.notify = [](NotificationKind kind, const std::string& title, const std::string& text) {
        const std::int32_t level = kind == NotificationKind::Error     ? 4
                                   : kind == NotificationKind::Warning ? 3
                                   : kind == NotificationKind::Success ? 1
                                                                       : 2;
        PushNotification(level, title, text);
    };
    services.requestQuit = [] { GlobalContext::Instance().RequestQuit(); };
    services.setScreenLayoutMode = [](int mode) {
        GlobalContext::Instance().SetInt(GlobalOption::ScreenLayoutMode, mode);
    };
    services.currentProject = []() -> std::optional<TransferProject> {
        Project* project = DocumentContext::Instance().GetCurrentProject();
        if (project == nullptr) return std::nullopt;
        // An upload's ids go into the project file; that save announces nothing.
        return TransferProjectOf(*project, [](Project& saved) {
            const bool notifications = NotificationsEnabled();
            SetNotificationsEnabled(false);
            const bool done = Saver(&saved).Save();
            SetNotificationsEnabled(notifications);
            return done;
        });
    };
}

/// The frame layout reaches the menu bar, the shortcuts and the modes through its hooks.
/// The shortcuts that wait for the plan view and the link mode's handler.
void ConnectPlanShortcutHooks() {
    ShortcutHooks& hooks = ShortcutHooks::Get();
    hooks.commitPlanDrawing = [] { RequestPlanConfirm(); };
    hooks.cancelPlanDrawing = [] { RequestPlanCancel(); };
    hooks.resetLinkHandler = [] {
        if (LinkInteractionHandler* link = LinkInteractionHandler::Active()) link->resetLinks();
    };
    hooks.showOnlySelectedItem = [](bool showSelected) { ShowOnlySelectedStage(showSelected); };
    hooks.northUp = [] { TurnTopViewsNorthUp(); };
    // The vertices typed in the Draw Shape panel.
    const auto delegator = []() -> PlanDelegator* {
        const Plan::Plan* plan = GlobalContext::Instance().GetPlanView();
        return plan != nullptr ? dynamic_cast<PlanDelegator*>(plan->delegator()) : nullptr;
    };
    DrawingHooks& drawing = DrawingHooks::Get();
    drawing.lastDrawnVertex = [delegator]() -> std::optional<filament::math::double3> {
        PlanDelegator* plan = delegator();
        const int mode = GlobalContext::Instance().CurrentMode();
        Plan::Shape* working = plan != nullptr && plan->modes.activeMode == mode
                                       ? plan->modes.shapeFor(mode)
                                       : nullptr;
        if (working == nullptr || working->vertexCount() == 0) return std::nullopt;
        return working->vertex(working->vertexCount() - 1);
    };
    drawing.typeDrawnVertex = [delegator](const std::optional<filament::math::double3>& point) {
        if (!point.has_value()) {
            RequestPlanConfirm();
            return true;
        }
        PlanDelegator* plan = delegator();
        return plan != nullptr && plan->addTypedVertex(*point);
    };
}

void ConnectShellHooks(Studio::Window& window) {
    ShellHooks& hooks = GetShellHooks();
    hooks.renderMenuBar = [] { RenderMainMenuBar(); };
    ButtonBar::ShortcutCalls& shortcuts = ButtonBar::Shortcuts();
    shortcuts.invoke = [](const char* text) {
        ShortcutManager& main = ShortcutManager::Main();
        main.Invoke(main.Find(text));
    };
    shortcuts.label = [](const char* text) {
        const ShortcutManager& main = ShortcutManager::Main();
        const char* label = main.GetLabel(main.Find(text));
        return std::string(label != nullptr ? label : "");
    };
    hooks.isModeAllowed = [](int mode) { return GlobalContext::Instance().IsModeAllowed(mode); };
    hooks.updateShortcuts = [] { ShortcutManager::Main().Update(); };
    hooks.refreshCurrentLayerForMode = [] { RefreshCurrentLayerForMode(); };
    hooks.setCursor = [&window](int slot) { window.cursorSlot = slot; };
    EditableProject::BaseMapPanel() = [] { return RenderBaseMapPanel(); };
    CameraContextMenuRenderer::MainScreen() = [] {
        return GlobalContext::Instance().GetMainScreen();
    };
    DocumentContext::Instance().SetNoticeCall(
            [](int level, const std::string& title, const std::string& text) {
                PushNotification(level, title, text);
            });
    MainMenuBarHooks& menu = MainMenuBarHooks::Get();
    menu.windowMenuItems = [] {
        WindowMigrator::Instance().renderMenuItems();
        RenderFSMEditorMenuItem();
        ImGui::Separator();
        const std::string reset = std::string(Localize("Reset Layout")) + "###menu.window.reset";
        if (ImGui::MenuItem(reset.c_str())) WindowMigrator::Instance().requestResetLayout();
    };
    menu.exportGeoJSON = [] { FileAction::ExportGeoJSON(); };
    menu.export3DFormat = [] { FileAction::Export3DFormat(); };
    menu.openSourceNotice = [] { FileAction::OpenSourceNotice(); };
    menu.uploadProject = [] { OpenUploadProjectPopup({}, [] { FileAction::SaveAsProject(); }); };
    menu.downloadProject = [](std::function<void(const std::string&)> open) {
        OpenDownloadProjectPopup(
                [open](PopupDownloadProject*, int result, const std::string& path) {
                    if (result == ConfirmBoxDelegatorBase::Confirmed && open) open(path);
                });
    };
    InstallQuitPrompt(window);
}

void SeedRandomOnce() {
    static std::once_flag once;
    std::call_once(once, [] { std::srand(static_cast<unsigned>(std::time(nullptr))); });
}

// ---- the steps of the start-up -----------------------------------------------------------------

/// The project file named on the command line, absolute; a relative path means the folder the
/// program was started in. Empty when none is named.
std::string ProjectFileOnCommandLine(const std::vector<std::string>& arguments) {
    std::error_code cwdError;
    const std::u8string cwd = std::filesystem::current_path(cwdError).u8string();
    return ProjectFileArgument(arguments, std::string(cwd.begin(), cwd.end()));
}

/// Logs the folders the editor works with.
void LogFolders() {
    const std::string executable = GetExecutablePath();
    const std::string documents = GetDocumentsPath();
    const std::string cache = GetApplicationDataPath();
    const std::string temporary = GetTemporaryPath();
    Logger::Instance().Log(
            LogLevel::Info,
            "integration-ui -> path : {{\n  executable : {},\n  document : {},\n  cache : {},\n  temporary : {}\n}}",
            executable, documents, cache, temporary);
}

/// The language pack, then the message board's logger.
void LoadLanguageAndLogger() {
    LanguageRegistry::Get().Current().Load(ResolveResourcePath("en_US.lang"), '\t');
    InstallViewMessageBoardLogger(MessageBoard::Instance(), true, 2);
}

/// Whether the editor is to run headless (on a virtual X server nobody looks at).
bool Headless() {
    const char* headless = std::getenv("TESSARY_HEADLESS");
    return headless != nullptr && std::string(headless) == "1";
}

/// Claims the settings folder for this editor (held until the process ends). With another editor
/// running on the same folder, says so (on the standard error, in the log and, where a person
/// sees the display, in a message box) and answers false: the two would each write the whole
/// preference file from their own memory, one dropping the other's recent projects.
bool ClaimSettingsFolder() {
    static SettingsLock lock;
    const std::string folder = GetSettingsPath();
    if (folder.empty() || lock.claim(folder, SettingsFileName("lock")) != SettingsLock::Claim::Held)
        return true;
    char message[1024];
    std::snprintf(message, sizeof message,
                  "Tessary is already running with the settings in %s (process %d). Use that "
                  "window, or quit it before starting Tessary again.",
                  folder.c_str(), lock.holder());
    Logger::Instance().Log(LogLevel::Fatal, "RunEditor() -> {}", message);
    std::fprintf(stderr, "tessary: %s\n", message);
    if (!Headless()) NFD::ShowNativeMessage("Tessary Is Already Running", message);
    return false;
}

/// What the display needs before the first window: the renderer and video driver the
/// environment asks for, and the cached UI font atlas.
void PrepareDisplay() {
    // Without a display of its own the editor runs on Mesa's software renderer (Xvfb).
    if (Headless()) setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    // Moving native windows works on X11 (also through XWayland), not on Wayland itself.
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");

    // The UI font atlas is rasterised once and then read from the user's cache.
    if (const std::string fonts = CacheFolder::path("fonts"); !fonts.empty()) {
        UI::InstanceUI::setFontAtlasCacheFile(fonts + "ui-atlas.bin");
    }
}

/// The sizes of the main window: the display's resolution (0 x 0 when none is found), the
/// window in screen units and its drawable in pixels.
struct MainWindowMetrics {
    int displayWidth = 0, displayHeight = 0;
    int width = 1280, height = 800;
    int drawableWidth = 0, drawableHeight = 0;
};

/// Opens the display and creates the main window at its resolution (1280 x 800 when none is
/// found); false, with the reason on the standard error, when either cannot be had.
bool CreateMainWindow(Studio::Window& window, MainWindowMetrics& metrics) {
    StudioWindowOptions options;
    options.name = "Tessary";
    options.backend = 1;
    options.resizable = true;
    SetProcessDpiAwarenessOnce();
    if (!InitializeSDL()) {
        std::fprintf(stderr, "tessary: no display can be opened: %s\n", SDL_GetError());
        return false;
    }
    if (window.requestDisplayResolution(metrics.displayWidth, metrics.displayHeight)) {
        metrics.width = metrics.displayWidth;
        metrics.height = metrics.displayHeight;
    } else {
        metrics.displayWidth = metrics.displayHeight = 0;
    }
    if (!window.create(metrics.width, metrics.height, options) ||
        window.getEngineWindow() == nullptr) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "RunEditor() -> the main window cannot be created : {}",
                               SDL_GetError());
        std::fprintf(stderr,
                     "tessary: the main window cannot be created (no OpenGL context?): %s\n",
                     SDL_GetError());
        return false;
    }
    window.getDrawableSize(metrics.drawableWidth, metrics.drawableHeight);
    window.targetFrameRate = 60.0f;
    window.getWindowSize(metrics.width, metrics.height);
    return true;
}

/// The UI scale from the window's width, kept in the global context and answered; files dropped
/// on the window are imported and its end shuts the editor down.
float ConnectMainWindow(Studio::Window& window, const MainWindowMetrics& metrics) {
    GlobalContext& global = GlobalContext::Instance();
    const float uiScale = GlobalContext::ComputeUiScale(metrics.width, metrics.drawableWidth);
    global.uiScale = uiScale;
    window.fileDropCallback = ImportDroppedFile;
    window.exitCallback = [](Studio::Window&) { ShutDownEditor(); };
    Logger::Instance().Log(
            LogLevel::Info,
            "integration-ui -> metric.display : ({}, {}), metric.window : ({}, {}), metric.drawable : ({}, {})",
            metrics.displayWidth, metrics.displayHeight, metrics.width, metrics.height,
            metrics.drawableWidth, metrics.drawableHeight);
    return uiScale;
}

/// The engine set up from the built-in configuration over the window's drawable, with the asset
/// search path and the idle-frame throttle; answers the main screen, or null (logged) when the
/// configuration cannot be read or made none.
Screen* SetUpEngine(Studio::Window& window, const MainWindowMetrics& metrics) {
    Application& application = *window.getApplication();
    Context* context = application.getContext();
    SetAssetSearchPath(*context->getResourceRegistry());

    ApplicationConfig config;
    if (!application.loadConfig(kConfig, config)) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "RunEditor() -> the built-in configuration cannot be read");
        return nullptr;
    }
    application.setup(config, metrics.drawableWidth, metrics.drawableHeight);
    // No wait for the renderer before each frame: the main thread takes the next input while
    // the renderer draws a heavy frame, and Filament drops the frames it cannot take yet (the
    // next one draws). Read-backs wait for their own results (Offscreen, ContextTexture), and
    // the context waits once many render primitives were destroyed (noteReleasedPrimitives).
    application.setFlush(false);

    InstallIdleFrameThrottle(window);

    Screen* mainScreen = nullptr;
    {
        std::lock_guard lock(context->getScreenMutex());
        if (!context->getScreens().empty()) mainScreen = context->getScreens().front();
    }
    if (mainScreen == nullptr)
        Logger::Instance().Log(LogLevel::Fatal, "RunEditor() -> the configuration made no screen");
    return mainScreen;
}

/// The UI screen, and the global context bound to the window, the engine and both screens.
UI::ScreenUI* CreateUiScreen(Studio::Window& window, Screen& mainScreen) {
    Application& application = *window.getApplication();
    Context* context = application.getContext();
    auto* ui = new UI::ScreenUI(*context);

    GlobalContext& global = GlobalContext::Instance();
    global.mainWindow = &window;
    global.application = &application;
    global.BindEngine(context, mainScreen.getScene(), nullptr);
    global.mainScreen = &mainScreen;
    global.uiScreen = ui;
    DockLayoutValues& dockValues = DockLayout::Get().values;
    dockValues.maxLeftWidth = 360.0f;
    dockValues.maxRightWidth = 360.0f;
    dockValues.maxDownHeight = 240.0f;
    return ui;
}

/// Settings files, in the user's private settings folder (never the shared temporary one), and
/// the cloud services, which keep the session in the preference.
void LoadSettings(UI::ScreenUI& ui) {
    GlobalContext& global = GlobalContext::Instance();
    ui.makeCurrent();
    DockLayout::Get().registerSettingsHandler(ImGui::GetCurrentContext());
    const std::string settings = GetSettingsPath();
    global.LoadINI(SettingsFileName("ini"), settings);
    global.LoadPreference(SettingsFileName("preference"), settings);
    if (Preference* preference = global.GetPreference())
        preference->localeCallback = OnLocaleChanged;
    ConnectCloudServices();
    ConnectRouteServer();
    ConnectARInspectors();
    ConnectARShell();
    ConnectARModes();
    ConnectStateMachineEditor();
}

/// What the plan view reads of the preference (the defaults before it is read).
PlanDisplaySettings PlanSettingsOfPreference() {
    PlanDisplaySettings settings;
    if (const Preference* preference = GlobalContext::Instance().GetPreference()) {
        settings.shapeFillAlpha = preference->shapeFillAlpha;
        settings.offStageAlpha = preference->offStageAlpha;
        settings.shapeLayersVisible = preference->shapeLayersVisible;
        settings.symbolLayersVisible = preference->symbolLayersVisible;
        settings.routeLayersVisible = preference->routeLayersVisible;
        settings.snapping = preference->snapping;
        settings.snapTolerance = preference->snapTolerance;
        settings.snapTargets = std::uint32_t(preference->snapTargets);
        settings.snapGridSpacing = preference->snapGridSpacing;
    }
    return settings;
}

/// The editor's parts, in the order each needs the ones before it: views, gizmos, events,
/// layout, shortcuts and hooks, interaction handlers, the plan view, drawing, tiles, the
/// default project and the UI screen.
void InitializeEditorParts(Studio::Window& window, Context& context,
                           const MainWindowMetrics& metrics, float uiScale) {
    GlobalContext::Instance().SetFlag(GlobalFlag::LayerLock);

    InitializeMultiViewScreen();
    InitializeGizmos();
    InitializeEventListeners();
    InitializeScreenLayoutNodes();
    if (context.getInputQueue() != nullptr) context.getInputQueue()->sort();
    InitializeShortcuts();
    ConnectShellHooks(window);
    InitializeInteractionHandlers();
    {
        const std::array<Screen*, 4> views = GetViewScreens();
        Plan::Plan* plan = InitializePlanView(std::span<Screen* const>(views.data(), 2),
                                              &PlanSettingsOfPreference);
        // The views show a picture of the plan that moves with the camera: a pan of a large
        // project then costs the renderer one picture, on any machine.
        if (auto* delegator =
                    plan != nullptr ? dynamic_cast<PlanDelegator*>(plan->delegator()) : nullptr)
            delegator->drawingCache().setPictures(true);
    }
    ConnectPlanShortcutHooks();
    InitializeGlobalDrawList();
    InitializeTilemap();
    CreateDefaultProject();
    InitializeScreenUI(metrics.width, metrics.height, metrics.drawableWidth, metrics.drawableHeight,
                       uiScale);
    window.resizeCallback = [](Studio::Window&, int w, int h, int dw, int dh) {
        UpdateUIScaleOnResize(w, h, dw, dh);
    };
}

/// The window nodes of the main screen (draw order 1000) and of the UI screen (draw order 0),
/// then the screen layout.
void CreateWindowNodes(Context& context, Studio::Window& window, Screen& mainScreen,
                       UI::ScreenUI& ui) {
    WindowManager& manager = *context.getWindowManager();
    WindowNode* mainNode =
            manager.findWindowNode(manager.createWindowNode(window.getEngineWindow(), &mainScreen));
    WindowNode* uiNode =
            manager.findWindowNode(manager.createWindowNode(window.getEngineWindow(), &ui));
    if (mainNode != nullptr) {
        mainNode->registerResize([](WindowNode&) {});
        mainNode->setOrder(1000);
    }
    if (uiNode != nullptr) {
        uiNode->registerResize(FollowWindowWithScreenUI);
        uiNode->setOrder(0);
    }
    ApplyScreenLayoutMode();
}

/// The windows, the state-machine editor and the expansions; then the project named on the
/// command line replaces the default project, as File > Open does.
void InitializeContent(const std::string& projectFile) {
    InitializeComponents();
    RegisterFSMEditorWindow();
    InitializeExpansions();
    if (!projectFile.empty()) OpenProjectFile(projectFile);
}

/// The editor frame drawn on the UI screen, and the start-up and input probes when the
/// environment asks for them.
void InstallEditorFrame(UI::ScreenUI& ui, Context& context, Studio::Window& window,
                        std::chrono::steady_clock::time_point start) {
    ui.setFrameCallback([](UI::ScreenUI& screen, void* user) { RenderEditorFrame(screen, user); },
                        nullptr);
    InstallFrameProbe(context, start);
    InstallInputProbe(context, window);
}

/// The global context lets go of the window and the screens when the run has ended.
void ReleaseGlobalContext() {
    GlobalContext& global = GlobalContext::Instance();
    global.mainWindow = nullptr;
    global.uiScreen = nullptr;
    global.mainScreen = nullptr;
}

} // namespace

std::set<std::string> SplitSearchPath(const std::string& text, char separator) {
    std::set<std::string> folders;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            if (start < text.size()) folders.insert(text.substr(start));
            break;
        }
        folders.insert(text.substr(start, end - start));
        start = end + 1;
    }
    if (folders.empty()) folders.insert("./");
    return folders;
}

void SetAssetSearchPath(ResourceRegistry& registry) {
    const char* variable = std::getenv("TARN_ASSET_PATH");
    const std::string text =
            std::string(variable != nullptr ? variable : "") + ":./:../../../assets:";
    for (const std::string& folder : std::set<std::string>(registry.getSearchPaths()))
        registry.removeSearchPath(folder);
    for (const std::string& folder : SplitSearchPath(text, ':')) registry.addSearchPath(folder);
}

const char* BuiltInApplicationConfig() { return kConfig; }

std::string SettingsFileName(const char* extension) {
    char* buffer = NextScratchBuffer();
    std::snprintf(buffer, 512, "tessary-%d.%d.%d.%s", kVersion[0], kVersion[1], kVersion[2],
                  extension);
    return buffer;
}

void OnLocaleChanged(int locale) {
    ReloadCategoryCatalog(LanguageRegistry::ResolveLocale(locale, GetCurrentLocaleName()));
}

void ImportDroppedFile(Studio::Window&, const char* path) {
    Project* project = GlobalContext::Instance().GetEditorState();
    if (project == nullptr || path == nullptr) return;
    ImportAssetsOfferingCopy({std::filesystem::u8path(path)}, AddAssetFilesToCurrentProject);
}

void ConnectRouteServer() {
    RouteServerHooks& hooks = RouteServerHooks::Get();
    hooks.transport = [](const Route::RoutePost& post) {
        Http::JsonReply reply = Http::PostJson(post.url, post.body, post.timeoutSeconds,
                                               post.connectTimeoutSeconds, post.maxReplyBytes);
        return Route::RouteReply{reply.transferred, reply.status, std::move(reply.body)};
    };
    hooks.runInBackground = [](std::function<void()> job) {
        return Http::ThreadPool::Global().post(std::move(job));
    };
}

void ConnectARInspectors() {
    RegisterEditablesAR();
    RegisterAREditables(Carto::POIAtlas::LoadDefault);
}

void ConnectARShell() {
    ARShellHooks& hooks = ARShellHooks::Get();
    hooks.bindShortcut = [](const char* key, std::function<void()> action, const char* label) {
        ShortcutManager::Main().Register(
                key, [action = std::move(action)](const ShortcutTuple&) { action(); },
                ShortcutManager::Pressed, label);
    };
    hooks.openPOIAtlasGenerator = OpenPOIAtlasGenerator;
}

void ConnectARModes() {
    ARModeHooks& hooks = ARModeHooks::Get();
    hooks.setUp = SetUpARModes;
    hooks.renderPanel = RenderARModePanel;
}

void ConnectStateMachineEditor() {
    StateMachineStore& store = GetStateMachineStore();
    store.holdsMachines = [] {
        const VisualFSM::EditorWindow& window = VisualFSM::GetFSMEditorWindow();
        return window.editor != nullptr && window.editor->project != nullptr &&
               !window.editor->project->placeholder;
    };
    store.save = [](nlohmann::ordered_json& value) { VisualFSM::GetFSMEditorWindow().save(value); };
    store.load = [](const nlohmann::json& value) {
        return VisualFSM::GetFSMEditorWindow().load(value);
    };
    store.pick = [](const char* label, UUID& fsm) {
        return VisualFSM::GetFSMEditorWindow().comboFSM(label, fsm);
    };
}

void ShutDownEditor() {
    Http::ThreadPool::ShutdownGlobal();
    // The layout file is written from the main window's Dear ImGui context, whichever window
    // drew last.
    if (UI::ScreenUI* ui = MainUiScreen()) ui->makeCurrent();
    SaveSettingsOnExit();
    ReleaseLandingBackground();
}

std::string ProjectFileArgument(const std::vector<std::string>& arguments,
                                const std::string& workingFolder) {
    std::string file;
    for (const std::string& argument : arguments) {
        if (!file.empty() || argument.empty() || argument[0] == '-') {
            Logger::Instance().Log(LogLevel::Warning, "RunEditor() -> argument ignored : {}",
                                   argument);
            continue;
        }
        const std::filesystem::path path(std::u8string(argument.begin(), argument.end()));
        const std::filesystem::path folder(
                std::u8string(workingFolder.begin(), workingFolder.end()));
        const std::u8string absolute =
                (path.is_absolute() ? path : folder / path).lexically_normal().u8string();
        file.assign(absolute.begin(), absolute.end());
    }
    return file;
}

int RunEditor(const std::vector<std::string>& arguments) {
    const auto start = std::chrono::steady_clock::now();
    SeedRandomOnce();
    const std::string projectFile = ProjectFileOnCommandLine(arguments);
    LogFolders();
    LoadLanguageAndLogger();
    if (!ClaimSettingsFolder()) return 1;
    PrepareDisplay();

    Studio::Window window;
    MainWindowMetrics metrics;
    if (!CreateMainWindow(window, metrics)) return 1;
    const float uiScale = ConnectMainWindow(window, metrics);
    Screen* mainScreen = SetUpEngine(window, metrics);
    if (mainScreen == nullptr) return 1;
    Context& context = *window.getApplication()->getContext();
    UI::ScreenUI* ui = CreateUiScreen(window, *mainScreen);

    LoadSettings(*ui);
    InitializeEditorParts(window, context, metrics, uiScale);
    CreateWindowNodes(context, window, *mainScreen, *ui);
    InitializeContent(projectFile);
    InstallEditorFrame(*ui, context, window, start);

    const int result = window.run();
    ReleaseGlobalContext();
    return result;
}

} // namespace Tarn::Studio::IntegrationUI
