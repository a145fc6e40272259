/*
 * Parses shortcut texts into modifier and key codes, stores them with callbacks in named managers,
 * and fires at most one callback per Update. Register turns a text into an entry through the name
 * tables, and Update compares the entries with ImGui's key state once the keyboard is free and the
 * focus check passes. A registry owns the managers, whose dispatched flags are shared: a manager
 * that gets through its checks holds back the others until its flag is cleared. Escape is offered
 * to an open menu before any entry is tried.
 */
#include "Tarn/Studio/Window/ShortcutManager.h"

#include "Tarn/Window/Application.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Window/RenderContext.h"
#include "Tarn/Window/WindowManager.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace Tarn::Studio {

namespace {

constexpr int kEscapeKey = 41; // SDL's scancode, the UI layer's key index

// Maps names to codes for parsing and codes back to names for labels. Several names may share a
// code that has one label: "MOD+S" is stored like "CTRL+S" and labelled "Ctrl+S".
struct NameTables {
    std::unordered_map<std::string, int> modifiers;
    std::unordered_map<std::string, int> keys;
    std::unordered_map<int, std::string> modifierLabels;
    std::unordered_map<int, std::string> keyLabels;

    NameTables() {
        modifiers = {{"CTRL", 0x88},    {"ALT", 0x110},   {"SHIFT", 0x220}, {"CMD", 0x400},
                     {"WINDOW", 0x400}, {"SUPER", 0x400}, {"MOD", 0x88}};
        modifierLabels = {{0x88, "Ctrl"}, {0x110, "Alt"}, {0x220, "Shift"}, {0x400, "Window"}};
        // Codes follow the SDL scancode order, so A is 4 and Z is 29. Position in the arrays below
        // decides the code, and reordering them would rebind keys.
        for (int i = 0; i < 26; ++i) {
            const std::string letter(1, char('A' + i));
            add(letter, 4 + i, letter);
        }
        for (int i = 1; i <= 9; ++i) add(std::to_string(i), 29 + i, std::to_string(i));
        // Zero comes after nine in the scancodes (1 is 30, 9 is 38), so it can't join the loop.
        add("0", 39, "0");
        const std::array<std::pair<const char*, const char*>, 5> control = {
                {{"ENTER", "Enter"},
                 {"ESCAPE", "Escape"},
                 {"BACKSPACE", "Backspace"},
                 {"TAB", "Tab"},
                 {"SPACE", "Space"}}};
        // ENTER is 40 and SPACE 44; ESCAPE lands on 41, which has to agree with kEscapeKey.
        for (std::size_t i = 0; i < control.size(); ++i)
            add(control[i].first, 40 + int(i), control[i].second);
        const char* punctuation1 = "-=[]\\";
        for (int i = 0; i < 5; ++i)
            add(std::string(1, punctuation1[i]), 45 + i, std::string(1, punctuation1[i]));
        const char* punctuation2 = ";'`,./";
        // Starts at 51, not 50, because the scancode after the backslash is left out; the slash
        // ends at 56.
        for (int i = 0; i < 6; ++i)
            add(std::string(1, punctuation2[i]), 51 + i, std::string(1, punctuation2[i]));
        for (int i = 1; i <= 12; ++i) add("F" + std::to_string(i), 57 + i, "F" + std::to_string(i));
        const std::array<std::pair<const char*, const char*>, 10> navigation = {
                {{"INSERT", "Insert"},
                 {"HOME", "Home"},
                 {"PAGEUP", "PageUp"},
                 {"DELETE", "Delete"},
                 {"END", "End"},
                 {"PAGEDOWN", "PageDown"},
                 {"RIGHT", "Right"},
                 {"LEFT", "Left"},
                 {"DOWN", "Down"},
                 {"UP", "Up"}}};
        for (std::size_t i = 0; i < navigation.size(); ++i)
            add(navigation[i].first, 73 + int(i), navigation[i].second);
    }

    void add(const std::string& name, int code, const std::string& label) {
        keys[name] = code;
        keyLabels[code] = label;
    }
};

const NameTables& Tables() {
    static const NameTables tables;
    return tables;
}

// The unique_ptr keeps each manager at a fixed address while the map grows, so the raw pointers in
// ordered and the references returned by Get stay valid. The vector gives the loops over all
// managers a creation order.
struct Registry {
    std::mutex mutex;
    std::unordered_map<std::string, std::unique_ptr<ShortcutManager>> managers;
    std::vector<ShortcutManager*> ordered;
    std::function<bool()> focusCheck;
};

Registry& GetRegistry() {
    static Registry registry;
    return registry;
}

// The default focus test when SetFocusCheck has supplied none. Without a context, window manager
// or current window the answer is false, so no shortcut fires.
bool EngineWindowHasFocus() {
    Context* context = Application::Get().getContext();
    WindowManager* manager = context != nullptr ? context->getWindowManager() : nullptr;
    if (manager == nullptr) return false;
    Window* current = manager->getRenderContext().getWindow();
    return current != nullptr && current == manager->getFocusedWindow();
}

} // namespace

ShortcutManager& ShortcutManager::Get(std::string_view name) {
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.managers.find(std::string(name));
    if (it != registry.managers.end()) return *it->second;
    auto manager = std::make_unique<ShortcutManager>();
    ShortcutManager* raw = manager.get();
    registry.managers.emplace(std::string(name), std::move(manager));
    registry.ordered.push_back(raw);
    return *raw;
}

ShortcutManager& ShortcutManager::Main() {
    // Keeps the reference after the first call, which saves the lock and the lookup later.
    static ShortcutManager& main = Get("main");
    return main;
}

void ShortcutManager::SetFocusCheck(std::function<bool()> check) {
    GetRegistry().focusCheck = std::move(check);
}

bool ShortcutManager::parseShoutcutString(std::string_view text, ShortcutTuple& tuple) {
    tuple = ShortcutTuple{};
    int mods[3] = {0, 0, 0};
    int modCount = 0;
    int keyCount = 0;
    std::string token;
    const NameTables& tables = Tables();
    auto close = [&] {
        // Empty tokens from a doubled or trailing plus sign are ignored.
        if (token.empty()) return;
        if (auto m = tables.modifiers.find(token); m != tables.modifiers.end()) {
            // A fourth modifier overwrites the last slot, but the count goes on rising, so the
            // test after the loop rejects the text.
            mods[std::min(modCount, 2)] = m->second;
            ++modCount;
        } else if (auto k = tables.keys.find(token); k != tables.keys.end()) {
            // The first key is kept; a second one only raises the count and makes the parse fail.
            if (keyCount == 0) tuple.key = k->second;
            ++keyCount;
        } else {
            Logger::Instance().Log(
                    LogLevel::Info,
                    "Studio::ShortcutManager::parseShoutcutString() -> unknown modifier or key : {}, skip.",
                    token);
        }
        token.clear();
    };
    for (char c : text) {
        // Blanks are dropped even inside a name, so "ctrl + page up" reads as CTRL and PAGEUP.
        if (c == ' ' || c == '\t' || c == '\n') continue;
        if (c == '+') {
            close();
            continue;
        }
        if (token.size() < 31) token.push_back(char(std::toupper(static_cast<unsigned char>(c))));
    }
    close();
    // Needs exactly one key and at most three modifiers: "F5" passes, "CTRL+SHIFT" fails. Skipped
    // unknown names don't count, so "CTRL+FOO+S" passes as Ctrl+S.
    if (modCount <= 3 && keyCount == 1) {
        // One ordering pass over the modifiers written: two of them always end up in ascending
        // order (SHIFT+MOD+S and MOD+SHIFT+S are one tuple); of three, the pass moves the largest
        // last, so SHIFT+ALT+CTRL+A is labelled Alt+Ctrl+Shift+A. Matching ORs the codes, so the
        // order never changes which keys fire.
        const int used = std::min(modCount, 3);
        if (used >= 2 && mods[1] < mods[0]) std::swap(mods[0], mods[1]);
        if (used >= 3 && mods[2] < mods[1]) std::swap(mods[1], mods[2]);
        tuple.mod0 = mods[0];
        tuple.mod1 = mods[1];
        tuple.mod2 = mods[2];
        return true;
    }
    Logger::Instance().Log(
            LogLevel::Info,
            "Studio::ShortcutManager::parseShoutcutString() -> parsing failed. tuple : {{ mod0 : {}, "
            "mod1 : {}, mod2 : {}, key : {} }}, modCount : {}, keyCount : {}",
            mods[0], mods[1], mods[2], tuple.key, modCount, keyCount);
    tuple = ShortcutTuple{};
    return false;
}

int ShortcutManager::Register(std::string_view text, Callback callback, int trigger,
                              std::string_view description) {
    ShortcutTuple tuple;
    if (!parseShoutcutString(text, tuple)) return -1;
    mEntries.push_back(Entry{tuple, trigger, std::move(callback), std::string(description)});
    const int index = int(mEntries.size()) - 1;
    // Keyed by the text as given, not by the parsed tuple. Registering a text again adds a second
    // entry and points Find at it, while the older entry stays in the list.
    mIndex[std::string(text)] = index;
    return index;
}

void ShortcutManager::RegisterMany(const char* const* texts, std::size_t count,
                                   const Callback& callback, int trigger) {
    // The indices are dropped, and a text that fails to parse does not stop the rest.
    for (std::size_t i = 0; i < count; ++i) Register(texts[i], callback, trigger);
}

int ShortcutManager::Find(std::string_view text) const {
    auto it = mIndex.find(text);
    return it != mIndex.end() ? it->second : -1;
}

bool ShortcutManager::Invoke(int index) const {
    if (index < 0 || index >= int(mEntries.size())) return false;
    const Entry& entry = mEntries[std::size_t(index)];
    // Runs without looking at keys or focus. A valid index returns true even when its callback is
    // empty.
    if (entry.callback) entry.callback(entry.tuple);
    return true;
}

const char* ShortcutManager::GetLabel(int index) const {
    // One string serves all managers, so a returned label holds only until the next GetLabel call.
    static std::string label;
    if (index < 0 || index >= int(mEntries.size())) return nullptr;
    const ShortcutTuple& tuple = mEntries[std::size_t(index)].tuple;
    const NameTables& tables = Tables();
    label.clear();
    // Unused slots are 0, which has no label, so they add nothing.
    for (int mod : {tuple.mod0, tuple.mod1, tuple.mod2}) {
        if (auto it = tables.modifierLabels.find(mod); it != tables.modifierLabels.end()) {
            label += it->second;
            label += '+';
        }
    }
    if (auto it = tables.keyLabels.find(tuple.key); it != tables.keyLabels.end())
        label += it->second;
    return label.c_str();
}

int ShortcutManager::CurrentModifiers() {
    if (ImGui::GetCurrentContext() == nullptr) return 0;
    const ImGuiIO& io = ImGui::GetIO();
    // Update compares this value for equality with a tuple's combined modifiers, so these
    // constants have to match the codes in NameTables.
    return (io.KeyCtrl ? kCtrl : 0) | (io.KeyAlt ? kAlt : 0) | (io.KeyShift ? kShift : 0) |
           (io.KeySuper ? kSuper : 0);
}

bool ShortcutManager::AnyDispatched() {
    Registry& registry = GetRegistry();
    return std::any_of(registry.ordered.begin(), registry.ordered.end(),
                       [](const ShortcutManager* manager) { return manager->mDispatched; });
}

void ShortcutManager::ResetAll() {
    for (ShortcutManager* manager : GetRegistry().ordered) manager->mDispatched = false;
}

namespace {

/// Closes the innermost open menu or popup (not a modal box) when Escape went down in this frame.
bool CloseTopMenuOnEscape() {
    ImGuiContext* g = ImGui::GetCurrentContext();
    // Repeats are ignored, so holding Escape closes one level, not the whole stack.
    if (g == nullptr || g->OpenPopupStack.empty() || !ImGui::IsKeyPressed(kEscapeKey, false))
        return false;
    const ImGuiPopupData& top = g->OpenPopupStack.back();
    if (top.Window != nullptr && (top.Window->Flags & ImGuiWindowFlags_Modal)) return false;
    // With three popups open this closes down to level 2, leaving the outer two.
    ImGui::ClosePopupToLevel(g->OpenPopupStack.Size - 1, true);
    return true;
}

} // namespace

void ShortcutManager::Update() {
    // Cleared before AnyDispatched is asked, or this manager's flag from its previous Update would
    // block it.
    mDispatched = false;
    if (ImGui::GetCurrentContext() == nullptr || ImGui::GetIO().WantCaptureKeyboard) return;
    if (AnyDispatched()) return;
    const auto& check = GetRegistry().focusCheck;
    if (!(check ? check() : EngineWindowHasFocus())) return;
    // Escape closes the open menu or popup first, and does nothing else.
    if (CloseTopMenuOnEscape()) {
        mDispatched = true;
        return;
    }
    const int modifiers = CurrentModifiers();
    for (const Entry& entry : mEntries) {
        // The match is exact: Ctrl+S does not fire while Shift is held too, and an entry without
        // modifiers needs none down. For Released, the modifiers must still be held as the key
        // comes up.
        if ((entry.tuple.mod0 | entry.tuple.mod1 | entry.tuple.mod2) != modifiers) continue;
        const int key = entry.tuple.key;
        bool fires = false;
        switch (entry.trigger) {
        case Released: fires = ImGui::IsKeyReleased(key); break;
        case Held: fires = ImGui::IsKeyDown(key); break;
        case Pressed: fires = ImGui::IsKeyPressed(key, false); break;
        case PressedRepeat: fires = ImGui::IsKeyPressed(key, true); break;
        default: break;
        }
        if (fires) {
            // Copied because the callback may register shortcuts, which can reallocate mEntries
            // and leave entry dangling. The break then leaves the loop before its iterator is used
            // again, and makes the earliest matching entry win.
            const ShortcutTuple tuple = entry.tuple;
            Callback callback = entry.callback;
            if (callback) callback(tuple);
            break;
        }
    }
    // Set even when no entry fired, so later managers return early until ResetAll or this
    // manager's next Update clears it.
    mDispatched = true;
}

} // namespace Tarn::Studio
