#pragma once

namespace Tarn::Studio::IntegrationUI {

/// Enters the editor's inspectors into the registries (once; later calls do nothing). Runs
/// during static initialisation; the inspector window calls it too, which keeps the
/// registrations linked into every program that draws the window.
void RegisterEditables();

} // namespace Tarn::Studio::IntegrationUI
