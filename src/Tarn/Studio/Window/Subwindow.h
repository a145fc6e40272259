#pragma once

#include "Tarn/Studio/Window/WindowEventCarry.h"
#include "Tarn/Window/WindowEventHandler.h"

namespace Tarn {
class Context;
class Window;
class WindowOptions;
} // namespace Tarn

namespace Tarn::Studio {

/**
 * A further native window of the editor, beside the main window, in which panels moved out of
 * the main window are shown. Closing it hides it; the program keeps running. Its owner requests
 * its close before deleting it; the frame loop destroys the engine window at the next BEGIN.
 * Main thread only.
 */
class Subwindow {
public:
    /// The process-wide defaults: "Studio Subwindow ", at 0, 0, 1200 x 800, high DPI, resizable.
    static const WindowOptions& DefaultOptions();

    /// Creates the engine window (default options when null) once; later calls do nothing.
    /// False when the window manager could not make the window.
    bool create(Context& context, const WindowOptions* options = nullptr);
    /// The engine window, found by its id (null once it is gone or before create).
    Tarn::Window* getWindow() const;
    void requestClose();
    void hide();
    void show();
    bool isHidden() const;
    bool isCreated() const noexcept { return mCreated; }
    int getWindowId() const noexcept { return mWindowId; }

private:
    bool mCreated = false;
    Context* mContext = nullptr;
    int mWindowId = -1;
    Tarn::Window* mWindow = nullptr;
};

/**
 * The event handler of a subwindow: its SDL events become input-queue entries as in the main
 * window (the same fractional window-to-drawable ratio), typed text goes to the shared text
 * controller, a close request hides the subwindow, dropped files are ignored.
 */
class WindowEventHandlerSubwindow : public WindowEventHandler {
public:
    explicit WindowEventHandlerSubwindow(Subwindow& subwindow) : mSubwindow(&subwindow) {}
    void handle(Tarn::Window& window) override;

private:
    Subwindow* mSubwindow;
    WindowEventCarry mCarry;
};

} // namespace Tarn::Studio
