#include "Tarn/Studio/IntegrationUI/Editor/WindowMigrator.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Core/InputManager.h"
#include "Tarn/Core/InputSnapshot.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Core/RunnableQueue.h"
#include "Tarn/Studio/IntegrationUI/Docking/DockLayout.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/Editor/MainLayout.h"
#include "Tarn/Studio/IntegrationUI/App/ShellHooks.h"
#include "Tarn/Studio/IntegrationUI/App/WindowRegistry.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/Window/Subwindow.h"
#include "Tarn/UI/ScreenUI.h"
#include "Tarn/Window/LayoutNode.h"
#include "Tarn/Window/Window.h"
#include "Tarn/Window/WindowNode.h"
#include "Tarn/Window/WindowOptions.h"
#include "Tarn/Window/WindowManager.h"

#include <SDL2/SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace Tarn::Studio::IntegrationUI {

namespace {

/// The window key of a label: the text after "###" (the whole label without one).
std::string LabelKey(const std::string& label) {
    const std::size_t at = label.find("###");
    return at == std::string::npos ? label : label.substr(at + 3);
}

constexpr int kMargin = 15; // screen units around a window that still count as inside
constexpr std::size_t kPoolStart = 16;
constexpr int kReleasedFramesToStop = 10;

WindowManager* ManagerOf(Context* context) {
    return context != nullptr ? context->getWindowManager() : nullptr;
}

Tarn::Window* WindowOf(const UI::ScreenUI* screen) {
    const WindowNode* node = screen != nullptr ? screen->getWindowNode() : nullptr;
    return node != nullptr ? node->getWindow() : nullptr;
}

bool LeftButtonDown() {
    int x = 0, y = 0;
    return (GetGlobalMouseState(x, y) & SDL_BUTTON(SDL_BUTTON_LEFT)) != 0;
}

/// Ends a Dear ImGui window move in a context (the panel left it mid-drag).
void EndMoveIn(UI::ScreenUI* screen) {
    if (screen == nullptr) return;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    screen->makeCurrent();
    ImGuiContext& g = *ImGui::GetCurrentContext();
    if (g.MovingWindow != nullptr) {
        g.MovingWindow = nullptr;
        ImGui::ClearActiveID();
    }
    ImGui::SetCurrentContext(previous);
}

template <typename F> void PostAtEnd(Context* context, const F& callable) {
    if (WindowManager* manager = ManagerOf(context))
        manager->getEndQueue().post(TemplateRunnable<>::create(callable, true));
}

/// Screen units of a UI screen's window per UI point (its content scale over its drawable's).
float UnitsPerPoint(const UI::ScreenUI* screen) {
    const Tarn::Window* window = WindowOf(screen);
    int w = 0, h = 0, dw = 0, dh = 0;
    if (window != nullptr) {
        window->getSize(w, h);
        window->getDrawableSize(dw, dh);
    }
    const float scale =
            screen != nullptr && screen->getScreenScale() > 0 ? screen->getScreenScale() : 1.0f;
    return w > 0 && dw > 0 ? scale * float(w) / float(dw) : scale;
}

/// The mouse in a UI screen's points (its window's top left at 0, 0).
void MouseInPoints(const UI::ScreenUI* screen, float& x, float& y) {
    int mx = 0, my = 0;
    if (const Tarn::Window* window = WindowOf(screen)) window->getMousePosition(mx, my);
    const float units = UnitsPerPoint(screen);
    x = float(mx) / units;
    y = float(my) / units;
}

/// Lets go of the left button in a window's input: the release of a drag that ended over
/// another window may have reached that window only.
void ReleaseHeldButton(const UI::ScreenUI* screen) {
    if (Tarn::Window* window = WindowOf(screen))
        if (InputManager* input = window->getInputQueue())
            input->pushReleased(InputSnapshot::BUTTON_LEFT);
}

/// The name a panel shows in a window's title: its localized title, else its label's text.
std::string PanelName(const DockPanel& panel) {
    if (panel.label.empty()) return Localize(panel.title.c_str());
    return panel.label.substr(0, panel.label.find("###"));
}

} // namespace

std::string WindowMigrator::MigrationData::key() const { return LabelKey(label); }

void WindowMigrator::MigrationData::requestSize(int kind, float width, float height) {
    if (sizeRequest != NoRequest && !force) return;
    sizeRequest = kind;
    requestWidth = width;
    requestHeight = height;
}

void WindowMigrator::MigrationData::requestPosition(int kind, float x, float y) {
    if (positionRequest != NoRequest && !force) return;
    positionRequest = kind;
    requestX = x;
    requestY = y;
}

bool WindowMigrator::MigrationData::placementPending() const {
    return sizeRequest != NoRequest || positionRequest != NoRequest || focusRequest ||
           dockRequest >= 0;
}

void WindowMigrator::MigrationData::applyPendingPlacement(DockLayout& layout) {
    if (!placementPending()) return;
    const std::string panelKey = key();
    // Where its window was drawn last in this host (none: not drawn yet).
    const DockPlacement* drawn = layout.placement(panelKey);
    const bool docked = drawn != nullptr && drawn->slot != 0;
    DockLayout::PanelRequest next;
    if (!docked || keepOwnPlacement) {
        if (sizeRequest == Absolute) {
            next.size = true;
            next.width = requestWidth;
            next.height = requestHeight;
        } else if (sizeRequest == Scale && drawn != nullptr) {
            next.size = true;
            next.width = drawn->width * requestWidth + 0.01f;
            next.height = drawn->height * requestHeight + 0.01f;
        }
        if (positionRequest == Absolute) {
            next.position = true;
            next.x = requestX;
            next.y = requestY;
        } else if (positionRequest == Scale && drawn != nullptr) {
            next.position = true;
            next.x = drawn->x * requestX + 0.01f;
            next.y = drawn->y * requestY + 0.01f;
        } else if (positionRequest == FromMouse && ImGui::GetCurrentContext() != nullptr) {
            const ImVec2 mouse = ImGui::GetIO().MousePos;
            next.position = true;
            next.x = mouse.x + requestX;
            next.y = mouse.y + requestY;
        }
        if (docked && (next.size || next.position)) {
            // Out of its node, where it was unless asked otherwise.
            layout.floatAt(panelKey, next.position ? next.x : drawn->x,
                           next.position ? next.y : drawn->y, next.size ? next.width : drawn->width,
                           next.size ? next.height : drawn->height);
            next.size = next.position = false;
        }
    }
    next.focus = focusRequest;
    if (next.size || next.position || next.focus) layout.requestPlacement(panelKey, next);
    if (dockRequest >= 0) layout.dockInto(panelKey, static_cast<unsigned>(dockRequest));
    sizeRequest = positionRequest = NoRequest;
    requestWidth = requestHeight = requestX = requestY = 0;
    focusRequest = false;
    dockRequest = -1;
    keepOwnPlacement = false;
}

WindowMigrator::TemporaryWindow::TemporaryWindow() = default;
WindowMigrator::TemporaryWindow::~TemporaryWindow() = default;

int WindowMigrator::Advance(int state, const Observation& seen) {
    switch (state) {
    case Idle: return seen.panelMoving ? Advance(Following, seen) : Idle;
    case Following:
        if (seen.dragOver) return Idle;
        if (seen.onlyPanelOfTemporary) return MakeTemporary;
        if (!seen.beyondMargin) return Following;
        return seen.hostUnderMouse ? MoveToHost : MakeTemporary;
    case NativeDrag:
        if (seen.dragOver) return Idle;
        return seen.hostUnderMouse ? DropIntoHost : NativeDrag;
    case MoveToHost:
    case DropIntoHost: return Idle;
    default: return state;
    }
}

bool WindowMigrator::IsBeyondMargin(int x, int y, int w, int h) {
    return x < -kMargin || x > w + kMargin || y < -kMargin || y > h + kMargin;
}

UI::ScreenUI* MainUiScreen() {
    return dynamic_cast<UI::ScreenUI*>(GlobalContext::Instance().uiScreen);
}

WindowMigrator& WindowMigrator::Instance() {
    // Never destroyed, like the panels it holds: they stay reachable until the process ends.
    static WindowMigrator& migrator = *new WindowMigrator();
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

void WindowMigrator::removeHost(UI::ScreenUI* host) {
    mHosts.erase(std::remove(mHosts.begin(), mHosts.end(), host), mHosts.end());
}

bool WindowMigrator::isHost(const UI::ScreenUI* host) const {
    return host != nullptr && std::find(mHosts.begin(), mHosts.end(), host) != mHosts.end();
}

WindowMigrator::MigrationData& WindowMigrator::add(RenderFunction render, const std::string& label,
                                                   DockIdProvider dockIdProvider, OpenHook openHook,
                                                   UI::ScreenUI* host) {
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
    return panel.host != nullptr && (!panel.openHook || panel.openHook(nullptr));
}

void WindowMigrator::render(UI::ScreenUI* host) {
    if (mFirstRender) {
        mFirstRender = false;
        for (MigrationData* panel : mPanels) {
            if (panel->dockIdProvider) panel->dockRequest = panel->dockIdProvider();
        }
        DockLayout& dock = DockLayout::Get();
        dock.windowsProvider = [this] { return windowRecords(); };
    }
    if (host == nullptr) return;
    collectClosedWindows();
    DockLayout& dock = DockLayout::Get();
    const bool mainHost = host == MainUiScreen();
    // The dock layer takes the layout file in at its first render: the windows of their own the
    // file names are opened once that has happened.
    if (mainHost && mContext != nullptr) restoreWindows(dock.takeRestoredWindows());
    TemporaryWindow* temporary = temporaryOf(host);
    const int hosted = panelCount(host);
    if (temporary != nullptr && temporary->dock != nullptr) {
        renderTemporary(*temporary, host);
    } else {
        if (mainHost && !dock.onMoveToNewWindow) {
            // The main window's screen when the tab asks, not when this was set: the main layout
            // outlives a main screen made again (it pointed at a freed one).
            dock.onMoveToNewWindow = [this](const std::string& key, const DockRect& area) {
                requestNewWindow(key, MainUiScreen(), area);
            };
        }
        for (MigrationData* panel : mPanels) {
            DockPanel* docked = mainHost ? dock.findPanel(panel->key()) : nullptr;
            if (docked != nullptr) {
                docked->shown = panel->host == host && IsShown(*panel);
                if (docked->shown) panel->applyPendingPlacement(dock);
                continue;
            }
            if (panel->host != host || !IsShown(*panel)) continue;
            // A panel without a dock slot in this window: a window of its own.
            ImGui::SetNextWindowSize(ImVec2(480, 320), ImGuiCond_FirstUseEver);
            if (ImGui::Begin(panel->label.c_str())) panel->render(host, panel->userData);
            ImGui::End();
        }
        if (mainHost) {
            if (const DockLayout::Area* areas = LastDockAreas()) dock.render(areas);
        }
    }
    // Windows that draw their own Dear ImGui window (expansions).
    for (WindowRecord* record : WindowRegistry::Instance()) {
        if (record->screen == host && record->draw) record->draw(host, record->userData);
    }
    migrate(host);
    // A temporary window left without panels goes back to the pool at the end of the frame.
    if (temporary != nullptr && temporary->active && hosted == 0 && temporary != mCurrent) {
        PostAtEnd(mContext, [this, temporary] {
            if (temporary->active && panelCount(temporary->screen) == 0 && temporary != mCurrent)
                release(temporary);
        });
    }
}

// A temporary window's panels are tabs of the dock layout that fills it.
void WindowMigrator::renderTemporary(TemporaryWindow& window, UI::ScreenUI* host) {
    DockLayout& dock = *window.dock;
    syncPanels(dock, host);
    // A lone panel is the window's content: the window is moved and sized as a whole; with
    // more panels floating ones are sized from their edges.
    ImGuiIO& io = ImGui::GetIO();
    const bool several = panelCount(host) > 1;
    io.ConfigWindowsResizeFromEdges = several;
    io.ConfigWindowsMoveFromTitleBarOnly = !several;
    if (several) io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
    else io.BackendFlags &= ~ImGuiBackendFlags_HasMouseCursors;
    for (MigrationData* panel : mPanels)
        if (panel->host == host && IsShown(*panel)) panel->applyPendingPlacement(dock);
    dock.render(0.0f, 0.0f, io.DisplaySize.x, io.DisplaySize.y);
    if (Tarn::Window* native =
                window.subwindow != nullptr ? window.subwindow->getWindow() : nullptr) {
        const std::string title = titleOf(window);
        if (!title.empty() && title != native->getTitle()) native->setTitle(title);
    }
}

// Every panel has an entry in a temporary window's layout, shown while the window hosts it: the
// main window's entry (its icon and localized title) drawing the panel's own content.
void WindowMigrator::syncPanels(DockLayout& dock, UI::ScreenUI* host) {
    if (!dock.onMoveToNewWindow) {
        dock.onMoveToNewWindow = [this, host](const std::string& key, const DockRect& area) {
            requestNewWindow(key, host, area);
        };
    }
    for (MigrationData* panel : mPanels) {
        const std::string key = panel->key();
        DockPanel* entry = dock.findPanel(key);
        if (entry == nullptr) {
            DockPanel made;
            if (const DockPanel* main = DockLayout::Get().findPanel(key)) made = *main;
            else made.label = panel->label;
            made.key = key;
            made.target = 0;
            made.content = [panel, host] { panel->render(host, panel->userData); };
            dock.addPanel(std::move(made));
            entry = dock.findPanel(key);
        }
        entry->shown = panel->host == host && IsShown(*panel);
    }
}

std::string WindowMigrator::titleOf(const TemporaryWindow& window) const {
    std::string title;
    if (window.dock == nullptr) return title;
    for (const std::string& key : window.dock->shownKeys()) {
        const DockPanel* panel = window.dock->findPanel(key);
        if (panel == nullptr) continue;
        if (!title.empty()) title += ", ";
        title += PanelName(*panel);
    }
    return title;
}

DockLayout* WindowMigrator::layoutOf(const UI::ScreenUI* host) const {
    if (host == nullptr) return nullptr;
    if (host == MainUiScreen()) return &DockLayout::Get();
    const TemporaryWindow* window = temporaryOf(host);
    return window != nullptr ? window->dock.get() : nullptr;
}

WindowMigrator::MigrationData* WindowMigrator::findPanel(const std::string& key) const {
    for (MigrationData* panel : mPanels)
        if (panel->key() == key) return panel;
    return nullptr;
}

int WindowMigrator::panelCount(const UI::ScreenUI* host) const {
    int count = 0;
    for (const MigrationData* panel : mPanels)
        if (panel->host == host && host != nullptr) ++count;
    return count;
}

WindowMigrator::TemporaryWindow* WindowMigrator::temporaryOf(const UI::ScreenUI* host) const {
    if (host == nullptr) return nullptr;
    for (const auto& window : mPool)
        if (window->screen == host) return window.get();
    return nullptr;
}

std::size_t WindowMigrator::activeCount() const {
    std::size_t count = 0;
    for (const auto& window : mPool)
        if (window->active) ++count;
    return count;
}

// ---- the drag state machine --------------------------------------------------------------------

// The host under the mouse, another window's than `except`: a temporary window before the main
// window, which the temporary windows lie above.
UI::ScreenUI* WindowMigrator::hostUnderMouse(const Tarn::Window* except, bool temporaryOnly) const {
    WindowManager* manager = ManagerOf(mContext);
    if (manager == nullptr) return nullptr;
    UI::ScreenUI* other = nullptr;
    for (Tarn::Window* window : manager->getWindows()) {
        if (window == nullptr || window == except || window->isHidden() || !window->isActive())
            continue;
        if (!manager->isMouseInWindow(*window)) continue;
        for (WindowNode* node : window->getSortedNodes(Tarn::Window::ORDER_SCREEN)) {
            auto* ui = dynamic_cast<UI::ScreenUI*>(node->getScreen());
            if (ui == nullptr || !isHost(ui) || !manager->isMouseInWindowNode(*node)) continue;
            if (temporaryOf(ui) != nullptr) return ui;
            if (other == nullptr && !temporaryOnly) other = ui;
        }
    }
    return other;
}

void WindowMigrator::migrate(UI::ScreenUI* host) {
    if (mDragged != nullptr && mDragged->host != host) return;
    ImGuiContext* imgui = ImGui::GetCurrentContext();
    if (imgui == nullptr) return;
    Observation seen;
    if (mState == Idle) {
        if (!pickUpMovingPanel(host, *imgui)) return;
        seen.panelMoving = true;
    }
    UI::ScreenUI* target = observe(host, *imgui, seen);
    keepDragOffset(*imgui);
    if (dropOverHost(host, target, seen)) return;
    advanceDrag(host, target, seen, *imgui);
}

// Takes the panel of the host that Dear ImGui moves as the dragged one; false (nothing changes)
// while it moves none of them.
bool WindowMigrator::pickUpMovingPanel(UI::ScreenUI* host, const ImGuiContext& imgui) {
    const ImGuiWindow* moving = imgui.MovingWindow;
    if (moving == nullptr) return false;
    bool found = false;
    for (MigrationData* panel : mPanels) {
        if (panel->host == host && moving->ID == panel->id) {
            mDragged = panel;
            found = true;
        }
    }
    if (!found || WindowOf(host) == nullptr) {
        mDragged = nullptr;
        return false;
    }
    return true;
}

// What the state machine sees of the drag in this frame; answers the other host under the
// mouse, if any (looked for only beyond the margin or while a window follows the mouse).
UI::ScreenUI* WindowMigrator::observe(UI::ScreenUI* host, const ImGuiContext& imgui,
                                      Observation& seen) const {
    Tarn::Window* window = WindowOf(host);
    seen.dragOver = mNativeDrag ? !LeftButtonDown() : imgui.MovingWindow == nullptr;
    if (mState == Idle || mState == Following) {
        const TemporaryWindow* temporary = temporaryOf(host);
        seen.onlyPanelOfTemporary = temporary != nullptr && panelCount(host) == 1;
        if (window != nullptr) {
            int mx = 0, my = 0, w = 0, h = 0;
            window->getMousePosition(mx, my);
            window->getSize(w, h);
            seen.beyondMargin = IsBeyondMargin(mx, my, w, h);
        }
    }
    UI::ScreenUI* target = nullptr;
    if (seen.beyondMargin || mState == NativeDrag) {
        target = hostUnderMouse(mState == NativeDrag && mCurrent != nullptr
                                        ? mCurrent->subwindow->getWindow()
                                        : window);
        seen.hostUnderMouse = target != nullptr;
    } else if (temporaryOf(host) == nullptr && (mState == Idle || mState == Following)) {
        // A temporary window over the main window takes a panel dragged from under it.
        target = hostUnderMouse(window, true);
        seen.hostUnderMouse = seen.beyondMargin = target != nullptr;
    }
    // Over another window the release may reach that window only: the button itself tells.
    if (target != nullptr && !LeftButtonDown()) seen.dragOver = true;
    return target;
}

// Where the moving window lies from the mouse, for a temporary window made for it.
void WindowMigrator::keepDragOffset(const ImGuiContext& imgui) {
    if (imgui.MovingWindow == nullptr) return;
    mDragOffsetX = imgui.MovingWindow->Pos.x - imgui.IO.MousePos.x;
    mDragOffsetY = imgui.MovingWindow->Pos.y - imgui.IO.MousePos.y;
}

// Over another host a dragged panel shows where it would dock there, and docks there when the
// button is released. False when the drag is elsewhere.
bool WindowMigrator::dropOverHost(UI::ScreenUI* host, UI::ScreenUI* target,
                                  const Observation& seen) {
    DockLayout* layout = layoutOf(target);
    if (target == nullptr || target == host || layout == nullptr ||
        !(mState == Idle || mState == Following || mState == NativeDrag)) {
        return false;
    }
    float ux = 0, uy = 0;
    MouseInPoints(target, ux, uy);
    if (!seen.dragOver) {
        layout->showExternalDrop(ux, uy);
        // Where it would land shows there only, and the release lands there.
        if (DockLayout* source = layoutOf(host)) source->dropElsewhere();
        if (mState == Idle) mState = Following;
        return true;
    }
    MigrationData* panel = mDragged;
    const bool native = mState == NativeDrag;
    mState = Idle;
    mDragged = nullptr;
    if (native) stopNativeDrag();
    // The panel's host is the window the drag came from.
    PostAtEnd(mContext, [this, panel, target, native, ux, uy] {
        TemporaryWindow* current = native ? mCurrent : nullptr;
        if (native) mCurrent = nullptr;
        if (!native) EndMoveIn(panel->host);
        if (!isHost(target)) return; // closed meanwhile
        UI::ScreenUI* source = panel->host;
        dockIn(*panel, target, ux, uy);
        ReleaseHeldButton(source);
        if (current != nullptr && current->active && panelCount(current->screen) == 0)
            release(current);
    });
    return true;
}

// The next state for what was seen, and what it sets going at the end of the frame.
void WindowMigrator::advanceDrag(UI::ScreenUI* host, UI::ScreenUI* target, const Observation& seen,
                                 const ImGuiContext& imgui) {
    const int previous = mState;
    mState = Advance(mState, seen);
    MigrationData* panel = mDragged;
    const std::uint32_t generation = mGeneration;
    switch (mState) {
    case Idle:
        if (previous == NativeDrag) {
            // Released in the open: the window stays where it is and becomes a host.
            stopNativeDrag();
            if (TemporaryWindow* current = mCurrent) {
                mCurrent = nullptr;
                PostAtEnd(mContext, [this, current] { settle(*current); });
            }
        }
        if (previous != MoveToHost && previous != DropIntoHost) mDragged = nullptr;
        break;
    case MoveToHost:
        mState = Idle;
        mDragged = nullptr;
        PostAtEnd(mContext, [this, panel, target, host, generation] {
            if (generation != mGeneration) return;
            EndMoveIn(host);
            moveToHost(*panel, target);
        });
        break;
    case MakeTemporary: makeTemporaryWindow(panel, host, imgui); break;
    case DropIntoHost:
        mState = Idle;
        mDragged = nullptr;
        stopNativeDrag();
        PostAtEnd(mContext, [this, panel, target] {
            TemporaryWindow* current = mCurrent;
            mCurrent = nullptr;
            moveToHost(*panel, target);
            if (current != nullptr && current->active && panelCount(current->screen) == 0)
                release(current);
        });
        break;
    default: break;
    }
}

// The panel leaves its window: a temporary window (the panel's own, when it is the only panel
// there) follows the mouse from the end of the frame on, the size of the moving window.
void WindowMigrator::makeTemporaryWindow(MigrationData* panel, UI::ScreenUI* host,
                                         const ImGuiContext& imgui) {
    mState = NativeDrag;
    ++mGeneration;
    const ImVec2 size = imgui.MovingWindow != nullptr ? imgui.MovingWindow->Size : ImVec2(480, 320);
    mDragWidth = size.x;
    mDragHeight = size.y;
    // In its new window it starts at the top left, the size it had, and takes the focus.
    if (panel != nullptr) {
        panel->requestPosition(Absolute, 0.0f, 0.0f);
        panel->requestSize(Absolute, std::trunc(size.x), std::trunc(size.y));
        panel->focusRequest = true;
    }
    const std::uint32_t next = mGeneration;
    PostAtEnd(mContext, [this, panel, host, next] {
        if (next != mGeneration) return;
        followInTemporaryWindow(panel, host);
    });
}

// At the end of the frame: the temporary window that follows the mouse, made now or the host's
// own; without one the drag ends.
void WindowMigrator::followInTemporaryWindow(MigrationData* panel, UI::ScreenUI* host) {
    const float k = mUiScale > 0 ? mUiScale : 1.0f;
    const float ox = mDragOffsetX, oy = mDragOffsetY;
    EndMoveIn(host);
    int gx = 0, gy = 0;
    GetGlobalMouseState(gx, gy);
    TemporaryWindow* made = nullptr;
    if (TemporaryWindow* own = temporaryOf(host); own != nullptr && panelCount(host) == 1) {
        // The only panel: its whole window follows the mouse, the panel docked in it.
        made = own;
        own->settled = false;
        if (own->dock != nullptr) own->dock->redock(panel->key());
        if (Tarn::Window* native = own->subwindow->getWindow()) {
            int wx = 0, wy = 0;
            native->getPosition(wx, wy);
            startNativeDrag(float(wx - gx) * k, float(wy - gy) * k);
        }
    } else {
        made = moveToNewWindow(*panel, int(float(gx) + ox / k), int(float(gy) + oy / k),
                               int(mDragWidth / k), int(mDragHeight / k));
        if (made != nullptr) {
            made->settled = false;
            if (Tarn::Window* native = made->subwindow->getWindow()) native->setBorderlessNow(true);
            startNativeDrag(ox, oy);
        }
    }
    mCurrent = made;
    if (made == nullptr) {
        mState = Idle;
        mDragged = nullptr;
    }
}

void WindowMigrator::startNativeDrag(float offsetX, float offsetY) {
    mNativeDrag = true;
    mReleasedFrames = 0;
    WindowManager* manager = ManagerOf(mContext);
    if (manager == nullptr) return;
    struct Drag {
        WindowMigrator* migrator;
        float ox, oy;
        std::uint32_t generation;
        void operator()() const {
            WindowMigrator& m = *migrator;
            if (!m.mNativeDrag || m.mGeneration != generation) return;
            int gx = 0, gy = 0;
            const bool down = (GetGlobalMouseState(gx, gy) & SDL_BUTTON(SDL_BUTTON_LEFT)) != 0;
            const float k = m.mUiScale > 0 ? m.mUiScale : 1.0f;
            if (m.mCurrent != nullptr) {
                if (Tarn::Window* native = m.mCurrent->subwindow->getWindow()) {
                    native->setPositionX(int(float(gx) + ox / k))
                            .setPositionY(int(float(gy) + oy / k));
                    native->applyChanges();
                }
            }
            // A fallback for a drag whose end the state machine did not see.
            m.mReleasedFrames = down ? 0 : m.mReleasedFrames + 1;
            if (m.mReleasedFrames >= kReleasedFramesToStop) {
                m.mNativeDrag = false;
                m.mState = Idle;
                m.mDragged = nullptr;
                if (TemporaryWindow* current = m.mCurrent) {
                    m.mCurrent = nullptr;
                    m.settle(*current);
                }
                return;
            }
            if (WindowManager* wm = ManagerOf(m.mContext))
                wm->getBeginQueue().post(TemplateRunnable<>::create(*this, true));
        }
    };
    manager->getBeginQueue().post(
            TemplateRunnable<>::create(Drag{this, offsetX, offsetY, mGeneration}, true));
}

void WindowMigrator::stopNativeDrag() {
    mNativeDrag = false;
    mReleasedFrames = 0;
}

// ---- temporary windows -------------------------------------------------------------------------

WindowMigrator::TemporaryWindow* WindowMigrator::acquire() {
    if (mFree.empty()) {
        const std::size_t grow = mPool.empty() ? kPoolStart : mPool.size();
        for (std::size_t i = 0; i < grow; ++i) {
            mPool.push_back(std::make_unique<TemporaryWindow>());
            mFree.insert(mFree.begin(), mPool.back().get());
        }
    }
    TemporaryWindow* window = mFree.back();
    mFree.pop_back();
    window->active = true;
    return window;
}

void WindowMigrator::release(TemporaryWindow* window) {
    if (window == nullptr || !window->active) return;
    window->active = false;
    window->firstPanel = nullptr;
    window->settled = false;
    closePanelsOf(*window);
    if (window->dock != nullptr) window->dock->resetLayout();
    if (Tarn::Window* native =
                window->subwindow != nullptr ? window->subwindow->getWindow() : nullptr) {
        native->setBorderlessNow(true);
    }
    if (window->subwindow != nullptr) window->subwindow->hide();
    removeHost(window->screen);
    if (mCurrent == window) mCurrent = nullptr;
    mFree.push_back(window);
}

void WindowMigrator::closePanelsOf(TemporaryWindow& window) {
    for (MigrationData* panel : mPanels)
        if (window.screen != nullptr && panel->host == window.screen) panel->host = nullptr;
}

bool WindowMigrator::openNativeWindow(TemporaryWindow& window, int x, int y, int width, int height,
                                      const std::string& title) {
    WindowManager* manager = ManagerOf(mContext);
    if (manager == nullptr) return false;
    if (window.needsNativeWindow || window.subwindow == nullptr ||
        window.subwindow->getWindow() == nullptr) {
        if (window.nodeId >= 0) {
            manager->destroyWindowNode(window.nodeId);
            window.nodeId = -1;
            window.screen = nullptr;
        }
        if (window.subwindow != nullptr) window.subwindow->requestClose();
        window.subwindow = std::make_unique<Subwindow>();
        WindowOptions options = Subwindow::DefaultOptions();
        options.title = title;
        options.setX(x).setY(y).setWidth(std::max(width, 64)).setHeight(std::max(height, 48));
        if (!window.subwindow->create(*mContext, &options)) return false;
        Tarn::Window* native = window.subwindow->getWindow();
        auto* screen = new UI::ScreenUI(*mContext);
        window.nodeId = manager->createWindowNode(native, screen);
        WindowNode* node = manager->findWindowNode(window.nodeId);
        if (node == nullptr) return false;
        window.screen = screen;
        window.dock = std::make_unique<DockLayout>(DockModel::Kind::Window);
        window.previousScale = -1.0f;
        screen->setScreenScale(mUiScale);
        TemporaryWindow* own = &window;
        node->registerResize([this, own](WindowNode& n) { resizeTemporary(*own, n); });
        node->resize();
        screen->setFrameCallback(
                [](UI::ScreenUI& ui, void*) {
                    WindowMigrator::Instance().render(&ui);
                    // The shortcuts work while a temporary window has the focus.
                    GetShellHooks().updateShortcuts();
                },
                nullptr);
        window.needsNativeWindow = false;
    } else {
        Tarn::Window* native = window.subwindow->getWindow();
        window.subwindow->show();
        native->setTitle(title);
        native->setMinimized(false)
                .setMaximized(false)
                .setWidth(std::max(width, 64))
                .setHeight(std::max(height, 48));
        native->setPositionX(x).setPositionY(y);
        native->applyChanges();
        native->raise();
    }
    return true;
}

// The resize hook of a temporary window's node: the content scale follows the drawable, the UI
// the window; floating panels are scaled with the window (docked ones fill it anyway).
void WindowMigrator::resizeTemporary(TemporaryWindow& window, WindowNode& node) {
    Screen* ui = node.getScreen();
    const Tarn::Window* native = node.getWindow();
    if (ui == nullptr || native == nullptr || node.getLayoutNode() == nullptr) return;
    int ww = 0, wh = 0, dw = 0, dh = 0;
    native->getSize(ww, wh);
    native->getDrawableSize(dw, dh);
    const float scale = ww > 0 ? float(dw) * mUiScale / float(ww) : mUiScale;
    ui->setScreenScale(scale);
    const float ratio = window.previousScale > 0 ? window.previousScale / scale : 1.0f;
    window.previousScale = scale;
    const float oldWidth = ui->getViewportWidth(), oldHeight = ui->getViewportHeight();
    const LayoutNode::Rect& r = node.getLayoutNode()->getOuter();
    ui->resize(r.x, r.y, r.width, r.height, Screen::Projection{});
    const float newWidth = ui->getViewportWidth(), newHeight = ui->getViewportHeight();
    if (oldWidth <= 0 || oldHeight <= 0 || (newWidth == oldWidth && newHeight == oldHeight)) return;
    const float fx = newWidth / oldWidth * ratio, fy = newHeight / oldHeight * ratio;
    for (MigrationData* panel : mPanels) {
        if (window.screen == nullptr || panel->host != window.screen) continue;
        panel->requestSize(Scale, fx, fy);
        panel->requestPosition(Scale, fx, fy);
    }
}

WindowMigrator::TemporaryWindow* WindowMigrator::moveToNewWindow(MigrationData& panel, int x, int y,
                                                                 int width, int height) {
    if (mContext == nullptr) return nullptr;
    UI::ScreenUI* from = panel.host;
    const DockPanel* entry = DockLayout::Get().findPanel(panel.key());
    std::string title = entry != nullptr ? PanelName(*entry) : LabelKey(panel.label);
    if (entry == nullptr) title = panel.label.substr(0, panel.label.find("###"));
    TemporaryWindow* window = acquire();
    if (!openNativeWindow(*window, x, y, width, height, title)) {
        window->needsNativeWindow = true;
        release(window);
        Logger::Instance().Log(LogLevel::Warning,
                               "WindowMigrator::moveToNewWindow() -> no window can be made for {}",
                               panel.label);
        return nullptr;
    }
    window->dock->resetLayout();
    window->firstPanel = &panel;
    // It has no place in the layout of the window it leaves.
    if (DockLayout* source = layoutOf(from)) source->detach(panel.key());
    panel.host = window->screen;
    // Settled at once unless a drag makes it follow the mouse; the drag's end settles it again.
    settle(*window);
    if (TemporaryWindow* source = temporaryOf(from);
        source != nullptr && source != window && panelCount(from) == 0) {
        release(source);
    }
    return window;
}

void WindowMigrator::requestNewWindow(const std::string& key, UI::ScreenUI* host,
                                      const DockRect& area) {
    mNewWindows.push_back({key, host, area});
    if (ManagerOf(mContext) == nullptr) openRequestedWindows();
    else if (mNewWindows.size() == 1) PostAtEnd(mContext, [this] { openRequestedWindows(); });
}

void WindowMigrator::openRequestedWindows() {
    const std::vector<NewWindowRequest> requests = std::move(mNewWindows);
    mNewWindows.clear();
    for (const NewWindowRequest& request : requests) {
        MigrationData* panel = findPanel(request.key);
        const Tarn::Window* native = WindowOf(request.host);
        if (panel == nullptr || panel->host != request.host || native == nullptr) continue;
        // Over the place it shows now, in screen units of the desktop.
        const float units = UnitsPerPoint(request.host);
        int wx = 0, wy = 0;
        native->getPosition(wx, wy);
        const DockRect& area = request.area;
        const int x = wx + int(area.x * units), y = wy + int(area.y * units);
        const int w = std::max(int(area.w * units), 240), h = std::max(int(area.h * units), 160);
        if (moveToNewWindow(*panel, x, y, w, h) != nullptr) panel->focusRequest = true;
    }
}

void WindowMigrator::settle(TemporaryWindow& window) {
    Tarn::Window* native = window.subwindow != nullptr ? window.subwindow->getWindow() : nullptr;
    if (!window.active || native == nullptr) return;
    native->setBorderlessNow(false);
    native->setResizable(true);
    native->applyChanges();
    window.settled = true;
    addHost(window.screen);
}

void WindowMigrator::moveToHost(MigrationData& panel, UI::ScreenUI* host) {
    if (host == nullptr) return;
    UI::ScreenUI* from = panel.host;
    if (host == MainUiScreen()) {
        applyTarget(panel);
    } else {
        if (DockLayout* source = layoutOf(from); source != nullptr && from != host)
            source->detach(panel.key());
        panel.host = host;
        if (Tarn::Window* native = WindowOf(host)) native->raise();
    }
    if (TemporaryWindow* source = temporaryOf(from); source != nullptr && panelCount(from) == 0)
        release(source);
}

void WindowMigrator::keepModalsOnTop(UI::ScreenUI* mainHost, bool modalShown) {
    const std::size_t shown = activeCount();
    if (modalShown) {
        // Raised once per box, and again when a temporary window opened meanwhile.
        if (mMainRaisedForModal && shown <= mWindowsUnderModal) return;
        if (Tarn::Window* main = WindowOf(mainHost)) main->raise();
        mMainRaisedForModal = true;
        mWindowsUnderModal = shown;
        return;
    }
    if (!mMainRaisedForModal) return;
    mMainRaisedForModal = false;
    mWindowsUnderModal = 0;
    // The keyboard stays with the main window, where the box was answered.
    for (const auto& window : mPool) {
        if (!window->active || window->subwindow == nullptr) continue;
        if (Tarn::Window* native = window->subwindow->getWindow()) native->raise(false);
    }
}

void WindowMigrator::collectClosedWindows() {
    for (const auto& window : mPool) {
        if (window->active && window->subwindow != nullptr && window->subwindow->isHidden()) {
            release(window.get());
        }
    }
}

void WindowMigrator::shutdown() {
    stopNativeDrag();
    mState = Idle;
    mDragged = nullptr;
    mCurrent = nullptr;
    WindowManager* manager = ManagerOf(mContext);
    for (const auto& window : mPool) {
        release(window.get());
        if (manager != nullptr && window->nodeId >= 0) manager->destroyWindowNode(window->nodeId);
        window->nodeId = -1;
        window->screen = nullptr;
        window->dock.reset();
        if (window->subwindow != nullptr) window->subwindow->requestClose();
        window->subwindow.reset();
        window->needsNativeWindow = true;
    }
}

void WindowMigrator::renderMenuItems() {
    for (MigrationData* panel : mPanels) {
        std::string text =
                Localize(panel->name.empty() ? panel->label.c_str() : panel->name.c_str());
        text += "###menu.windows.migrator";
        text += std::to_string(panel->id);
        const bool checked = IsShown(*panel);
        if (ImGui::MenuItem(text.c_str(), nullptr, checked)) {
            bool now = !checked;
            if (panel->openHook) panel->openHook(&now);
            if (now) {
                applyTarget(*panel);
            } else {
                panel->host = nullptr;
            }
        }
    }
}

void WindowMigrator::dockInMain(MigrationData& panel, float x, float y) {
    dockIn(panel, MainUiScreen(), x, y);
}

void WindowMigrator::dockIn(MigrationData& panel, UI::ScreenUI* host, float x, float y) {
    DockLayout* layout = layoutOf(host);
    if (host == nullptr || layout == nullptr) return;
    UI::ScreenUI* from = panel.host;
    const std::string key = panel.key();
    if (DockLayout* source = layoutOf(from); source != nullptr && from != host) source->detach(key);
    panel.host = host;
    // Not over a dock node: back at its default place there.
    if (!layout->dockAt(key, layout->targetAt(x, y))) layout->redock(key);
    // The layout settles its nodes before the next frame tells it which panels it shows: told
    // now, it keeps the panel where it landed (it took it out as shown elsewhere, and put it
    // back at its default node in the frame after).
    if (DockPanel* entry = layout->findPanel(key)) entry->shown = IsShown(panel);
    // The drag ended with the button up; the window may have recorded it as held while the
    // other window had the pointer, and would then miss the next click.
    ReleaseHeldButton(host);
    if (Tarn::Window* native = WindowOf(host)) native->raise();
    if (TemporaryWindow* source = temporaryOf(from);
        source != nullptr && source->screen != host && panelCount(from) == 0)
        release(source);
}

std::vector<DockWindowRecord> WindowMigrator::windowRecords() const {
    std::vector<DockWindowRecord> records;
    for (const auto& window : mPool) {
        Tarn::Window* native =
                window->subwindow != nullptr ? window->subwindow->getWindow() : nullptr;
        if (!window->active || native == nullptr || window->screen == nullptr) continue;
        DockWindowRecord record;
        native->getPosition(record.x, record.y);
        native->getSize(record.width, record.height);
        if (window->dock != nullptr) window->dock->fillRecord(record);
        // Panels it hosts that its layout has not drawn yet are kept too.
        std::vector<std::string> keys;
        for (const std::string& key : record.keys) {
            const MigrationData* panel = findPanel(key);
            if (panel != nullptr && panel->host == window->screen) keys.push_back(key);
        }
        for (const MigrationData* panel : mPanels) {
            if (panel->host == window->screen &&
                std::find(keys.begin(), keys.end(), panel->key()) == keys.end())
                keys.push_back(panel->key());
        }
        record.keys = std::move(keys);
        if (!record.keys.empty()) records.push_back(std::move(record));
    }
    return records;
}

void WindowMigrator::restoreWindows(std::vector<DockWindowRecord> records) {
    for (DockWindowRecord& record : records) {
        std::vector<MigrationData*> panels;
        for (const std::string& key : record.keys)
            if (MigrationData* panel = findPanel(key); panel != nullptr && panel->host != nullptr)
                panels.push_back(panel);
        if (panels.empty()) continue;
        // Not drawn in the main window meanwhile; a window that cannot be made sends them back.
        for (MigrationData* panel : panels) {
            panel->host = nullptr;
            DockLayout::Get().detach(panel->key());
        }
        mPendingWindows.push_back({std::move(record), std::move(panels)});
    }
    if (mPendingWindows.empty()) return;
    PostAtEnd(mContext, [this] {
        auto pending = std::move(mPendingWindows);
        mPendingWindows.clear();
        for (auto& [record, panels] : pending) {
            TemporaryWindow* window = moveToNewWindow(*panels.front(), record.x, record.y,
                                                      record.width, record.height);
            if (window == nullptr) {
                for (MigrationData* panel : panels) applyTarget(*panel);
                continue;
            }
            record.keys.clear();
            for (MigrationData* panel : panels) {
                panel->host = window->screen;
                record.keys.push_back(panel->key());
            }
            // Its tabs and splits as they were left.
            window->dock->restoreWindow(record);
        }
    });
}

void WindowMigrator::resetLayout() {
    for (const auto& window : mPool)
        if (window->active) release(window.get());
    for (MigrationData* panel : mPanels)
        if (!panel->openHook || panel->openHook(nullptr)) applyTarget(*panel);
    DockLayout::Get().resetLayout();
}

void WindowMigrator::requestResetLayout() {
    if (ManagerOf(mContext) == nullptr) {
        resetLayout();
        return;
    }
    PostAtEnd(mContext, [this] { resetLayout(); });
}

void WindowMigrator::applyTarget(MigrationData& panel) {
    if (panel.dockIdProvider) {
        panel.dockRequest = panel.dockIdProvider();
    } else {
        panel.requestPosition(Absolute, 0.0f, std::trunc(DockLayout::Get().values.menuBarHeight));
    }
    if (DockLayout* source = layoutOf(panel.host);
        source != nullptr && panel.host != MainUiScreen())
        source->detach(panel.key());
    panel.host = MainUiScreen();
    // Back at its default dock place, even after it was torn off its slot.
    DockLayout::Get().redock(panel.key());
}

} // namespace Tarn::Studio::IntegrationUI
