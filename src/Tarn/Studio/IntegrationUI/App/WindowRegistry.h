#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <tsl/ordered_set.h>

#include "Tarn/Core/AddressHash.h"

namespace Tarn::UI {
class ScreenUI;
}

namespace Tarn::Studio::IntegrationUI {

/**
 * The declaration of every dockable editor window: its ImGui name and id, the UI screen it is
 * drawn on and its callbacks. Records are created by `WindowRegistry::Register` and live until
 * the process ends.
 */
struct WindowRecord {
    using DrawCallback = std::function<void(UI::ScreenUI*, void*)>;
    using Callback = std::function<void()>;

    /// What the window table keeps of a window between frames.
    struct TableState {
        bool flags[4] = {false, false, false, false};
        std::int32_t values[2] = {0, 0};
        std::int32_t index = -1;
    };

    std::string secondText;         ///< empty at registration
    UI::ScreenUI* screen = nullptr; ///< not owned
    std::string name;               ///< visible label, "###", window key
    std::uint32_t id = 0;           ///< ImGui id of the name
    DrawCallback draw;              ///< called with the screen and `userData`
    void* userData = nullptr;       ///< not owned
    Callback first;                 ///< the third argument of Register
    Callback second;                ///< the fourth argument of Register
    TableState table;

    /// Moves the callable in (the one held before is destroyed, the argument is left empty)
    /// and stores the user data beside it.
    void setDrawCallback(DrawCallback&& callback, void* data);
};

/**
 * The process-wide list of editor windows, in registration order. Two windows registered under
 * the same name share one ImGui id, and ImGui then draws them as one window. Main thread only.
 */
class WindowRegistry {
public:
    using Records = tsl::ordered_set<WindowRecord*, AddressHash>;

    /// The single instance, created on first use.
    static WindowRegistry& Instance();

    /**
     * A new record at the end of the registry: the callables moved in, the name copied, the id
     * the ImGui hash of the name (length 0, seed 0), the screen the editor's current UI screen,
     * no user data.
     */
    Records::const_iterator Register(WindowRecord::DrawCallback draw, const std::string& name,
                                     WindowRecord::Callback first, WindowRecord::Callback second);

    /// The UI screen new records are drawn on; the shell sets it when it creates that screen.
    void SetScreen(UI::ScreenUI* screen) { mScreen = screen; }
    UI::ScreenUI* GetScreen() const { return mScreen; }

    Records::const_iterator begin() const { return mRecords.begin(); }
    Records::const_iterator end() const { return mRecords.end(); }
    std::size_t size() const { return mRecords.size(); }

    WindowRegistry(const WindowRegistry&) = delete;
    WindowRegistry& operator=(const WindowRegistry&) = delete;

private:
    WindowRegistry() = default;
    ~WindowRegistry() = default;

    Records mRecords;                // records owned, never removed
    UI::ScreenUI* mScreen = nullptr; // not owned
};

} // namespace Tarn::Studio::IntegrationUI
