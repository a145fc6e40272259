#pragma once

namespace filament {
class MaterialInstance;
}

namespace Tarn {
class Context;
}

namespace Tarn::Studio::IntegrationUI {

/// What the sign-in form draws behind itself: one instance of the landing material.
struct LandingBackgroundState {
    Context* context = nullptr;
    filament::MaterialInstance* background = nullptr;
};

/// The name of the landing material in the engine context's material cache.
constexpr const char* kLandingMaterialName = "integration_ui::landing_background";

/**
 * Fills the state: the landing material is built from the built-in package once per engine
 * context and kept in its material cache; the state gets one unnamed instance of it. False (and
 * one log line) when the material cannot be built.
 */
bool LoadLandingBackgroundMaterial(LandingBackgroundState& state, Context& context);

/// The process-wide state over the global context's engine context, loaded on first use.
LandingBackgroundState& GetLandingBackground();

/// Draws the background over the whole display on the UI's background draw list (inside a UI
/// frame); nothing without an instance.
void DrawLandingBackground(const LandingBackgroundState& state);

/// Gives the instance back before the engine context ends (the main window's exit).
void ReleaseLandingBackground();

} // namespace Tarn::Studio::IntegrationUI
