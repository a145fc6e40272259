#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

/**
 * A row of square icon buttons rebuilt every frame: the owner queues buttons, render() draws
 * them and appends one result per button, and handleItem() / pollItem() act on a result.
 * A button names its shortcut by text ("A", "MOD+S"): the bars reach the shortcut table through
 * the calls the shell installs (Shortcuts()).
 */
class ButtonBar {
public:
    /// How a bar fires a shortcut and learns its label; the defaults fire nothing and label
    /// nothing, so a bar can be drawn (and tested) without the shell.
    struct ShortcutCalls {
        /// Fires the shortcut registered under the text.
        std::function<void(const char*)> invoke = [](const char*) {};
        /// The display label of a registered shortcut ("Ctrl+S"); empty when there is none.
        std::function<std::string(const char*)> label = [](const char*) { return std::string(); };
    };
    /// The calls every bar uses (one set for the process; main thread only).
    static ShortcutCalls& Shortcuts();

    struct Button {
        std::string icon;
        bool selected = false;
        bool sameLine = true;
        bool enabled = true;
    };
    struct ButtonState {
        float x = 0, y = 0;
        bool clicked = false;
        bool hovered = false;
    };

    explicit ButtonBar(std::string id);

    /// Sets the button size for a bar of the given height (ButtonSize).
    void setHeight(float barHeight);
    /// The square size of a button of a bar of the given height: the height less the style's
    /// window padding (y; none without a Dear ImGui context), in both components.
    static std::array<float, 2> ButtonSize(float barHeight);
    /// Pops the nine style colours and the one style variable the tool bar pushed.
    static void PopToolBarStyle();
    void queue(Button button) { mQueued.push_back(std::move(button)); }
    /// Draws the queued buttons, appends their results and empties the queue.
    void render();
    /// A click fires the shortcut; hovering shows the tooltip with the shortcut's label.
    void handleItem(std::size_t index, const char* tooltip, const char* shortcut);
    /// Whether the button was clicked (the caller acts on it); hovering shows the tooltip with the
    /// shortcut's label, the same as handleItem.
    bool pollItem(std::size_t index, const char* tooltip, const char* shortcut);
    /// Empties queue and results.
    void clear();
    void clearResults() { mResults.clear(); }

    /// Where a tooltip of the given size goes for a button whose top-left corner is at (x, y):
    /// 8 pixels below the button when it fits above the display's bottom edge, else 8 pixels
    /// above it (the bars along the bottom), and no further right than the display's right edge.
    /// The corner to place and the pivot that corner is (0 left or top, 1 right or bottom).
    struct TooltipPlace {
        float x = 0, y = 0;
        float pivotX = 0, pivotY = 0;
    };
    static TooltipPlace PlaceTooltip(float x, float y, float buttonHeight, float width,
                                     float height, float displayWidth, float displayHeight);

    const std::vector<ButtonState>& results() const { return mResults; }
    const std::vector<Button>& queued() const { return mQueued; }
    float cursorY = 0.0f;
    float buttonWidth = 0.0f, buttonHeight = 0.0f;
    bool dimUnselected = false;

private:
    void tooltip(std::size_t index, const char* text, const std::string& second);
    std::string mId;
    std::vector<Button> mQueued;
    std::vector<ButtonState> mResults;
};

} // namespace Tarn::Studio::IntegrationUI
