/*
 * Gives the editor one access point to state that is mostly held elsewhere. Engine objects, the
 * current project, the mode and the named flags are forwarded to DocumentContext, requests to
 * RequestSlots, and settings to the owned SettingsFiles. Integer options, name patterns, the title
 * state and the scratch lists live here. Indexed objects combine two of these: a pattern
 * registered for a type is formatted into a slot name, so the pattern has to be registered before
 * any object of that type can be stored or found. The gizmo operations reach their targets only
 * through that lookup.
 */
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"

#include <cstdio>

#include "Tarn/Core/TemplateRunnable.h"
#include "Tarn/Gizmo/Gizmo.h"
#include "Tarn/Scene/Base.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Studio/Widgets/ButtonBar.h"
#include "Tarn/Studio/IntegrationUI/EditorState/InteractionModes.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/DefaultProject.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/Window/Window.h"
#include "Tarn/Studio/IntegrationUI/Docking/DockLayout.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

constexpr int kGizmoCount = 4;

} // namespace

GlobalContext& GlobalContext::Instance() {
    static GlobalContext context;
    return context;
}

GlobalContext::GlobalContext() : mInts(16), mNamePatterns(16) {
    mInts.max_load_factor(0.5f);
    mNamePatterns.max_load_factor(0.5f);
}

GlobalContext::~GlobalContext() = default;

// Keeps no copy here: the getters below read the same DocumentContext, so both always agree on
// what is bound.
void GlobalContext::BindEngine(Context* context, Scene* scene, Plan::Plan* plan) {
    DocumentContext::Instance().Bind(context, scene, plan);
}

Context* GlobalContext::GetEngineContext() const {
    return DocumentContext::Instance().GetEngineContext();
}
Scene* GlobalContext::GetMainScene() const { return DocumentContext::Instance().GetMainScene(); }
Plan::Plan* GlobalContext::GetPlanView() const { return DocumentContext::Instance().GetPlanView(); }

Project* GlobalContext::GetEditorState() const {
    return DocumentContext::Instance().GetCurrentProject();
}

GlobalContext& GlobalContext::SetEditorState(Project* project) {
    DocumentContext::Instance().SetCurrentProject(project);
    return *this;
}

Selection* GlobalContext::GetSelection() const {
    Project* project = GetEditorState();
    // The selection is a member of the project, so the pointer must not outlive it.
    return project != nullptr ? &project->selection : nullptr;
}

int& GlobalContext::CurrentMode() { return DocumentContext::Instance().CurrentModeRef(); }

void GlobalContext::RequestQuit() {
    // Recorded before the window test, so IsQuitRequested reports the request even without a main
    // window.
    mQuitRequested = true;
    if (mainWindow != nullptr) mainWindow->requestQuit();
}

bool GlobalContext::IsTilemapVisible() const {
    return tileMap != nullptr && (tileMap->getFlags() & 0x40u) != 0;
}

// The flags are the document's own table, so the document and the shell read the same
// "stage.lock" and "layer.lock".
bool GlobalContext::GetFlag(std::string_view name, bool defaultValue) {
    return DocumentContext::Instance().GetFlag(name, defaultValue);
}
void GlobalContext::SetFlag(std::string_view name) {
    DocumentContext::Instance().SetFlag(name, true);
}
void GlobalContext::ClearFlag(std::string_view name) {
    // Stores false instead of removing the name, so a later GetFlag with a default of true still
    // returns false.
    DocumentContext::Instance().SetFlag(name, false);
}
void GlobalContext::SetAutoFocus(bool on) {
    DocumentContext::Instance().SetFlag(GlobalFlag::AutoFocus, on);
}

int GlobalContext::GetInt(std::string_view name, int defaultValue) {
    auto it = mInts.find(name);
    if (it != mInts.end()) {
        return it->second;
    }
    // The first default given for an absent name sticks: after GetInt with default 3, a call with
    // default 5 for the same name returns 3.
    mInts.emplace(std::string(name), defaultValue);
    return defaultValue;
}

void GlobalContext::SetInt(std::string_view name, int value) { mInts[std::string(name)] = value; }

void GlobalContext::PostRequest(std::string_view name, void* object, std::int32_t value) {
    RequestSlots::Instance().Post(name, object, value);
}

const NamedSlot* GlobalContext::FindSlot(std::string_view name) const {
    return RequestSlots::Instance().Find(name);
}

NamedSlot GlobalContext::TakeRequest(std::string_view name) {
    return RequestSlots::Instance().Take(name);
}

void GlobalContext::RegisterNamePattern(std::type_index type, std::string pattern) {
    // Replaces an earlier pattern of the type. Objects already registered stay in slots named by
    // the old pattern and are no longer found by index.
    mNamePatterns[type] = std::move(pattern);
}

namespace {
// The pattern is used as a printf format with one int argument, so it must hold a single int
// conversion: "gizmo.0$%d" with index 2 gives "gizmo.0$2". The returned length is that of the full
// text, so 31 characters fit beside the terminator, while 32 or more mean a cut-off name and are
// refused.
bool FormatSlotName(const std::string& pattern, int index, char (&name)[32]) {
    const int length = std::snprintf(name, sizeof(name), pattern.c_str(), index);
    return length > 0 && length < static_cast<int>(sizeof(name));
}
} // namespace

bool GlobalContext::RegisterIndexedObject(std::type_index type, void* object, int index) {
    auto it = mNamePatterns.find(type);
    char name[32];
    if (it == mNamePatterns.end() || !FormatSlotName(it->second, index, name)) {
        return false;
    }
    RequestSlots::Instance().Post(name, object, 0);
    return true;
}

// The type must be the very one used at registration, since it selects the pattern and the
// template overload casts the untyped pointer back to it. An object registered as a derived type
// is not found through its base.
void* GlobalContext::FindIndexedObject(std::type_index type, int index) const {
    auto it = mNamePatterns.find(type);
    char name[32];
    if (it == mNamePatterns.end() || !FormatSlotName(it->second, index, name)) {
        return nullptr;
    }
    const NamedSlot* slot = FindSlot(name);
    return slot != nullptr ? slot->object : nullptr;
}

bool GlobalContext::IsAnyGizmoDragging() const {
    // Indexes without a registered gizmo are skipped, so this also works before all views exist.
    for (int i = 0; i < kGizmoCount; ++i) {
        const auto* gizmo = FindIndexedObject<Gizmo>(i);
        if (gizmo != nullptr && gizmo->isDragging()) {
            return true;
        }
    }
    return false;
}

void GlobalContext::SetGizmoOperation(int operation) {
    // A drag on one gizmo blocks the change for all of them, which keeps the four in step.
    if (IsAnyGizmoDragging()) {
        return;
    }
    for (int i = 0; i < kGizmoCount; ++i) {
        auto* gizmo = FindIndexedObject<Gizmo>(i);
        // Only a gizmo whose operation really differs gets the changed bit, so repeating the
        // current operation signals nothing.
        if (gizmo != nullptr && gizmo->operation != operation) {
            gizmo->operation = operation;
            gizmo->state |= GizmoState::kOperationChanged;
        }
    }
}

void GlobalContext::SetGizmoSpace(int space) {
    if (IsAnyGizmoDragging() || space < 0 || space > 2) {
        return;
    }
    const std::uint32_t bit = GizmoState::SpaceBit(space);
    for (int i = 0; i < kGizmoCount; ++i) {
        auto* gizmo = FindIndexedObject<Gizmo>(i);
        if (gizmo != nullptr && (gizmo->state & GizmoState::kSpaceMask) != bit) {
            // Clears every space bit before setting the new one, so exactly one space remains
            // selected while the unrelated state bits survive.
            gizmo->state =
                    (gizmo->state & ~GizmoState::kSpaceMask) | bit | GizmoState::kSpaceChanged;
        }
    }
}

void GlobalContext::CycleGizmoSpace() {
    if (IsAnyGizmoDragging()) {
        return;
    }
    // Counted only after the drag test, so a refused call does not skip a space. From the initial
    // 0 the calls select 1, 2, 0 and so on.
    ++mGizmoSpaceCounter;
    SetGizmoSpace(mGizmoSpaceCounter % 3);
}

void GlobalContext::SetTitleProject(std::string_view name) {
    if (mTitleProject != name) {
        mTitleProject.assign(name);
        mTitleDirty = true;
    }
    // Runs even when the name is unchanged, because SetTitleUnsaved relies on it to refresh the
    // marker. For a project "Hall" the suffix is " - Hall", or " - *Hall" when unsaved; an empty
    // name gives no suffix at all.
    if (mainWindow != nullptr) {
        mainWindow->setTitleSuffix(name.empty() ? std::string()
                                                : std::string(mTitleUnsaved ? " - *" : " - ") +
                                                          std::string(name));
    }
}

void GlobalContext::SetTitleUnsaved(bool unsaved) {
    if (unsaved == mTitleUnsaved) return;
    mTitleUnsaved = unsaved;
    // Has to be set here, as SetTitleProject marks the title only when the name differs.
    mTitleDirty = true;
    // A copy, so the view handed over does not point into the member that SetTitleProject may
    // assign to.
    const std::string name = mTitleProject;
    SetTitleProject(name);
}

bool GlobalContext::TakeTitleDirty() {
    // Reading also clears the mark, so one change is reported to a single caller only.
    const bool dirty = mTitleDirty;
    mTitleDirty = false;
    return dirty;
}

void GlobalContext::RequestNewProject() {
    Context* context = GetEngineContext();
    if (context == nullptr) {
        CreateDefaultProject();
        return;
    }
    // Here the new project does not exist until the queue runs the task, unlike in the branch
    // above, where it exists on return.
    context->getLayoutQueue().post(
            RunnableQueue::Runnable::create([] { CreateDefaultProject(); }, true));
}

std::vector<Identifiable*>& GlobalContext::NextScratchList() {
    // The first call takes list 1, the fifteenth list 15 and the sixteenth list 0. The rotation
    // stays even when the 32-bit counter wraps, because 16 divides its range.
    const std::uint32_t index = (mScratchCounter.fetch_add(1) + 1) % mScratchLists.size();
    std::vector<Identifiable*>& list = mScratchLists[index];
    list.clear();
    return list;
}

std::array<float, 2> GlobalContext::ToolBarButtonSize() const {
    return ButtonBar::ButtonSize(DockLayout::Get().values.toolBarHeight);
}

void GlobalContext::PopToolBarStyle() { ButtonBar::PopToolBarStyle(); }

float GlobalContext::ComputeUiScale(int windowWidth, int drawableWidth) {
    float scale = 2.0f;
    if (windowWidth <= 1280) {
        scale = 0.75f;
    } else if (windowWidth <= 2560) {
        scale = 1.0f;
    } else if (windowWidth <= 3439) {
        scale = 1.5f;
    }
    if (windowWidth > 0 && drawableWidth > 0) {
        const float ratio = static_cast<float>(drawableWidth) / static_cast<float>(windowWidth);
        // Keeps ratio times scale at 1 or more. A 1280 window with a 1280 drawable starts at 0.75
        // and is raised to 1.0; with a 2560 drawable the product is 1.5 and 0.75 stays. The test
        // above also keeps a zero width out of the division.
        if (ratio * scale < 1.0f) {
            scale = 1.0f / ratio;
        }
    }
    return scale;
}

int GlobalContext::ModeItemKind(int mode) { return InteractionModes::ItemKind(mode); }

bool GlobalContext::IsModeAllowed(int mode) { return InteractionModes::IsAllowed(mode); }

void GlobalContext::ToggleMode(int mode) { InteractionModes::Toggle(mode); }

int GlobalContext::IsPlanEditableSelection(Stage* stage) {
    return InteractionModes::PlanEditCategory(stage);
}

bool GlobalContext::LoadINI(const std::string& name, const std::string& folder) {
    return mSettingsFiles.LoadINI(name, folder);
}

bool GlobalContext::SaveINI() { return mSettingsFiles.SaveINI(); }

bool GlobalContext::LoadPreference(const std::string& name, const std::string& folder) {
    return mSettingsFiles.LoadPreference(name, folder);
}

bool GlobalContext::SavePreference() { return mSettingsFiles.SavePreference(); }

bool GlobalContext::SavePreferenceWhenDue(std::chrono::steady_clock::time_point now) {
    return mSettingsFiles.SavePreferenceWhenDue(now);
}

void GlobalContext::ResetSettings() { mSettingsFiles.Reset(); }

void SaveSettingsOnExit() {
    GlobalContext& context = GlobalContext::Instance();
    // The results are not checked, so a failed layout write does not keep the preference from
    // being written or the project from being disposed of.
    context.SaveINI();
    context.SavePreference();
    if (Project* project = context.GetEditorState()) {
        Project::Dispose(project);
    }
}

} // namespace Tarn::Studio::IntegrationUI
