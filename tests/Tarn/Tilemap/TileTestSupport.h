#pragma once

// Shared parts of the tile tests: view states of a camera over the ground, a private cache
// folder, and loading a description from the loopback server.

#include "Tarn/Tilemap/TilemapSource.h"
#include "Tarn/Tilemap/TilemapSourceInfo.h"
#include "Tarn/Scene/ViewState.h"

#include <math/mat4.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace Tarn::Testing {

/// A perspective camera (vertical field of view in degrees) at the eye looking at the target,
/// over a square viewport of `pixels`.
inline ViewState MakeView(filament::math::double3 eye, filament::math::double3 target,
                          double fov = 45.0, float pixels = 512.0f) {
    using filament::math::mat4;
    const filament::math::double3 up =
            std::abs(eye.x - target.x) + std::abs(eye.z - target.z) < 1e-9
                    ? filament::math::double3(0, 0, -1)
                    : filament::math::double3(0, 1, 0);
    const mat4 model = mat4::lookAt(eye, target, up);
    const mat4 projection = mat4::perspective(fov, 1.0, 1.0, 1e9);
    ViewState state;
    updateViewState(state, inverse(model), projection, ClipToScreenMatrix(0, 0, pixels, pixels),
                    model, inverse(projection), ScreenToClipMatrix(0, 0, pixels, pixels));
    return state;
}

/// Points XDG_CACHE_HOME at a fresh folder for the test's life (the tile cache lives below it).
class CacheFolder {
public:
    CacheFolder() {
        char pattern[] = "/tmp/tessary-tiles-XXXXXX";
        root = mkdtemp(pattern);
        if (const char* old = std::getenv("XDG_CACHE_HOME")) previous = old;
        hadPrevious = std::getenv("XDG_CACHE_HOME") != nullptr;
        setenv("XDG_CACHE_HOME", root.c_str(), 1);
    }
    ~CacheFolder() {
        if (hadPrevious) setenv("XDG_CACHE_HOME", previous.c_str(), 1);
        else unsetenv("XDG_CACHE_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    std::filesystem::path tiles() const {
        return std::filesystem::path(root) / "tessary" / "tiles";
    }
    std::size_t fileCount() const {
        std::error_code ignored;
        if (!std::filesystem::exists(tiles(), ignored)) return 0;
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(tiles()))
            count += entry.is_regular_file();
        return count;
    }

    std::string root;
    std::string previous;
    bool hadPrevious = false;
};

} // namespace Tarn::Testing
