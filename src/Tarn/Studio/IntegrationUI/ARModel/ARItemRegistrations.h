#pragma once

namespace Tarn::Studio::IntegrationUI {

/**
 * Registers the AR item kinds (video, audio, info panel) with their factories, project-file
 * writers and readers, and those of the audio and object configurations they embed. Once;
 * anything already registered under the same type or key stays.
 */
void RegisterARItemKinds();

} // namespace Tarn::Studio::IntegrationUI
