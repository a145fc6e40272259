#pragma once

#include "Tarn/Core/RunnableQueue.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * Keeps the tile map bound to the current project (TilemapBinding::refresh with the project's
 * system, its kind and origin, and the global context's tile map); nothing without a current
 * project.
 */
void RefreshProjectCRS();

/// A repeating runnable that calls RefreshProjectCRS at each run of its queue.
RunnableQueue::Runnable* RefreshProjectCRSCallback();

/**
 * The tile-map start-up step: creates the one tile-map layer with the engine context, stores it
 * in the global context, makes it inactive, places it under the main screen's scene root and
 * posts RefreshProjectCRSCallback to the engine context's layout queue. Nothing without an
 * engine context or when the layer exists.
 */
void InitializeTilemap();

} // namespace Tarn::Studio::IntegrationUI
