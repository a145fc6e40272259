#pragma once

struct SDL_Window;

namespace Tarn {

class WindowManager;

/// The native window behind an SDL window, as Filament's swap chains take it: the X11 window id
/// from SDL's window-manager information. Without that information (an SDL version or video
/// driver that gives none) the program cannot draw into its windows: it logs a fatal line and
/// aborts. The manager is not used.
void* WM_ExtractNativeWindow(WindowManager* manager, SDL_Window* window);

/// Makes the process DPI-aware. X11 has no such switch (SDL reports drawable sizes in pixels
/// already): nothing to do; returns 0. Called once per process through
/// SetProcessDpiAwarenessOnce.
int SetupProcessDpiAwareness();

} // namespace Tarn
