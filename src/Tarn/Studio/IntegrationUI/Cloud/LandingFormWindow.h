#pragma once

namespace Tarn::Studio::IntegrationUI {

/**
 * The window shared by the full-window forms: centred on the display with the given width and
 * automatic height, padded and rounded, its backgrounds at a quarter of their alpha, without
 * title bar, resizing, moving, scroll bar, collapsing or saved settings, items as wide as the
 * row. EndLandingFormWindow must follow every Begin, whatever it returned.
 */
bool BeginLandingFormWindow(const char* name, float width);
void EndLandingFormWindow();

/// A vertical gap of 20 pixels.
void LandingGap();

/// Pushes font `index` of the UI font atlas when the atlas has it (the heading is 3, the body 2);
/// PopLandingFont with the same index pops exactly what was pushed.
void PushLandingFont(int index);
void PopLandingFont(int index);

} // namespace Tarn::Studio::IntegrationUI
