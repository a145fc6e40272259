#pragma once

// Helpers of the tests that draw under an X server: a textured unit quad and pixel read-backs.

#include <backend/PixelBufferDescriptor.h>
#include <filament/Engine.h>
#include <filament/Renderer.h>
#include <filament/VertexBuffer.h>
#include <math/vec2.h>
#include <math/vec3.h>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace TarnTest {

/// Starts SDL's video system on the X server: one more reference to it, which
/// SDL_QuitSubSystem(SDL_INIT_VIDEO) gives back. An X server whose last client has just left
/// resets itself and turns new connections away meanwhile ("x11 not available"), so a failed
/// start is tried again for about two seconds.
inline bool StartSdlVideo() {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

/// SDL's video system, and with it an X connection, from a program's first test window to its
/// end. Were the last window's SDL and engine connections closed between two tests, a server
/// with no other client would reset and turn the next test's window away.
inline bool HoldSdlVideo() {
    static const bool held = StartSdlVideo();
    return held;
}

/// SDL's video system for the whole run of a display test executable: one X connection instead
/// of one per test. Register it once: AddGlobalTestEnvironment(new SdlVideo).
class SdlVideo : public ::testing::Environment {
public:
    void SetUp() override {
        if (!ready) ready = StartSdlVideo();
    }
    void TearDown() override {
        if (ready) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        ready = false;
    }
    static inline bool ready = false;
};

/// A square of 2 * halfSize around the origin in the xy plane, with positions and UVs, to draw
/// with the context's quad index buffer.
inline filament::VertexBuffer* CreateQuadVertices(filament::Engine& engine, float halfSize) {
    struct Vertex {
        filament::math::float3 position;
        filament::math::float2 uv;
    };
    const float h = halfSize;
    const Vertex vertices[4] = {
            {{-h, -h, 0.0f}, {0.0f, 0.0f}},
            {{h, -h, 0.0f}, {1.0f, 0.0f}},
            {{-h, h, 0.0f}, {0.0f, 1.0f}},
            {{h, h, 0.0f}, {1.0f, 1.0f}},
    };
    using filament::VertexAttribute;
    using filament::VertexBuffer;
    VertexBuffer* buffer =
            VertexBuffer::Builder()
                    .vertexCount(4)
                    .bufferCount(1)
                    .attribute(VertexAttribute::POSITION, 0, VertexBuffer::AttributeType::FLOAT3, 0,
                               sizeof(Vertex))
                    .attribute(VertexAttribute::UV0, 0, VertexBuffer::AttributeType::FLOAT2,
                               sizeof(filament::math::float3), sizeof(Vertex))
                    .build(engine);
    void* copy = std::malloc(sizeof(vertices));
    std::memcpy(copy, vertices, sizeof(vertices));
    buffer->setBufferAt(
            engine, 0,
            VertexBuffer::BufferDescriptor(copy, sizeof(vertices),
                                           [](void* data, size_t, void*) { std::free(data); }));
    return buffer;
}

/// Asks the renderer (between beginFrame and endFrame) for the RGBA bytes of (0, 0, w, h);
/// done turns true once they have arrived in pixels.
inline void ReadPixels(filament::Renderer& renderer, std::uint32_t w, std::uint32_t h,
                       std::vector<std::uint8_t>& pixels, std::atomic<bool>& done) {
    pixels.assign(std::size_t(w) * h * 4, 0);
    done = false;
    renderer.readPixels(0, 0, w, h,
                        filament::backend::PixelBufferDescriptor(
                                pixels.data(), pixels.size(),
                                filament::backend::PixelDataFormat::RGBA,
                                filament::backend::PixelDataType::UBYTE,
                                [](void*, size_t, void* user) {
                                    static_cast<std::atomic<bool>*>(user)->store(true);
                                },
                                &done));
}

} // namespace TarnTest
