#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <tsl/robin_map.h>

namespace Tarn::Studio {

/// A parsed shortcut: up to three modifier codes (0 = none) and a key code (an SDL scancode).
struct ShortcutTuple {
    int mod0 = 0;
    int mod1 = 0;
    int mod2 = 0;
    int key = 0;
};

/**
 * Keyboard shortcuts registered as texts such as "MOD+SHIFT+S" with a callback and a trigger
 * mode, dispatched once per frame from the UI layer's key state. Menus and tool bars show the
 * same registrations as labels ("Ctrl+Shift+S") and fire them by their text, so that one
 * registration serves the key, the menu item and the button.
 *
 * Managers are registered by name ("main" is the editor's); at most one dispatches per frame.
 * Main thread only.
 *
 *     auto& shortcuts = ShortcutManager::Main();
 *     shortcuts.Register("MOD+S", [](const ShortcutTuple&) { save(); }, 2);
 *     ImGui::MenuItem("Save", shortcuts.GetLabel(shortcuts.Find("MOD+S")));
 */
class ShortcutManager {
public:
    using Callback = std::function<void(const ShortcutTuple&)>;

    /// Trigger modes: released, held, pressed without repeat, pressed with repeat.
    enum Trigger : int { Released = 0, Held = 1, Pressed = 2, PressedRepeat = 3 };

    static constexpr int kCtrl = 0x88;
    static constexpr int kAlt = 0x110;
    static constexpr int kShift = 0x220;
    static constexpr int kSuper = 0x400;

    struct Entry {
        ShortcutTuple tuple;
        int trigger = Pressed;
        Callback callback;
        /// What the shortcut does, in English (a localization key; empty: not listed to the
        /// author, as in Help > Keyboard Shortcuts).
        std::string description;
    };

    /// The editor's manager (the registry's "main").
    static ShortcutManager& Main();
    /// The manager registered under the name; a new empty one is registered when absent.
    static ShortcutManager& Get(std::string_view name);

    /// Parses and appends; the entry's index, or -1 (nothing added) when the text does not parse.
    /// The description says what it does (see Entry).
    int Register(std::string_view text, Callback callback, int trigger,
                 std::string_view description = {});
    /// Register of each text with a copy of the callback; texts that do not parse are skipped.
    void RegisterMany(const char* const* texts, std::size_t count, const Callback& callback,
                      int trigger);
    /// The index mapped to the identical text, -1 when none.
    int Find(std::string_view text) const;
    /// Calls the entry's callback; false for an index out of range.
    bool Invoke(int index) const;
    /// The label of an entry ("Ctrl+Shift+S") in a static buffer overwritten by the next call;
    /// null for an index out of range.
    const char* GetLabel(int index) const;
    /// The per-frame dispatch.
    void Update();

    static bool parseShoutcutString(std::string_view text, ShortcutTuple& tuple);
    /// The modifier code of the keys the UI layer holds now.
    static int CurrentModifiers();
    static bool AnyDispatched();
    static void ResetAll();
    void ResetDispatched() { mDispatched = false; }
    bool dispatched() const { return mDispatched; }

    const std::vector<Entry>& entries() const { return mEntries; }

    /// Whether the engine window being processed is the one with keyboard focus; replaceable
    /// (tests, windows without an engine context).
    static void SetFocusCheck(std::function<bool()> check);

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };

    std::vector<Entry> mEntries;
    tsl::robin_map<std::string, int, TextHash, std::equal_to<>> mIndex;
    bool mDispatched = false;
};

} // namespace Tarn::Studio
