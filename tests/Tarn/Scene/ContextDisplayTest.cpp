// The engine context on Filament's OpenGL backend under an X server (Xvfb with Mesa in the test
// runs): it builds, draws one real frame with its built-in unlit material on a node placed
// far from the world origin, and tears down.

#include "DisplayTestHelpers.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Node.h"

#include <filament/Camera.h>
#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/Renderer.h>
#include <filament/Scene.h>
#include <filament/TransformManager.h>
#include <filament/VertexBuffer.h>
#include <filament/View.h>
#include <filament/Viewport.h>
#include <math/vec2.h>
#include <math/vec3.h>
#include <math/vec4.h>
#include <utils/EntityManager.h>

#include <backend/PixelBufferDescriptor.h>

#include <gtest/gtest.h>

// Last: the X11 headers under SDL_syswm.h define macros (None, Bool) that others use as names.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
// Only SDL's window information is used here: drop the X11 macros that break the Filament and
// GoogleTest headers of a source compiled after this one in the same batch.
#undef Always
#undef Bool
#undef None
#undef Status
#undef Success

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

using namespace Tarn;
using filament::math::double3;
using filament::math::float2;
using filament::math::float3;
using filament::math::float4;
using filament::math::mat4;

namespace {

constexpr int kSize = 64;

struct SdlWindow {
    SdlWindow() {
        if (!TarnTest::HoldSdlVideo()) {
            return;
        }
        window = SDL_CreateWindow("tessary-engine-test", 0, 0, kSize, kSize, SDL_WINDOW_SHOWN);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
            native = reinterpret_cast<void*>(info.info.x11.window);
        }
    }
    ~SdlWindow() {
        if (window) {
            SDL_DestroyWindow(window);
        }
    }
    SDL_Window* window = nullptr;
    void* native = nullptr;
};

} // namespace

TEST(ContextDisplay, DrawsARealFrameOnOpenGLAndTearsDown) {
    SdlWindow sdl;
    ASSERT_NE(sdl.native, nullptr) << "needs an X server: " << SDL_GetError();

    Context context(sdl.native, Context::BACKEND_OPENGL);
    filament::Engine* engine = context.getEngine();
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(context.findMaterial("::unlit"), nullptr);
    ASSERT_NE(context.findMaterial("::lit"), nullptr);
    filament::SwapChain* swapChain = context.createSwapChain(sdl.native);
    ASSERT_NE(swapChain, nullptr);
    EXPECT_EQ(context.getSwapChain(), swapChain);

    // A red quad one unit in front of a camera at the world origin, which stands 1,000 km
    // away from the zero of world coordinates.
    const double3 origin{1234567.891, 5.5, -7654321.123};
    context.setWorldOrigin(origin);
    Node* node = new Node(context);
    node->setTransform(mat4::translation(origin + double3{0.0, 0.0, -1.0}));
    node->attachTransform(); // the quad hangs on the node entity

    filament::VertexBuffer* vertexBuffer = TarnTest::CreateQuadVertices(*engine, 0.5f);
    filament::MaterialInstance* red = context.findMaterial("::unlit")->createInstance();
    red->setParameter("tint", float4(1.0f, 0.0f, 0.0f, 1.0f));
    red->setParameter("opacity", 1.0f);

    const utils::Entity quad = utils::EntityManager::get().create();
    filament::RenderableManager::Builder(1)
            .geometry(0, filament::RenderableManager::PrimitiveType::TRIANGLES, vertexBuffer,
                      context.getQuadIndexBuffer())
            .material(0, red)
            .boundingBox({{0.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.01f}})
            .culling(false)
            .build(*engine, quad);
    filament::TransformManager& tm = *context.getTransformManager();
    tm.create(quad, tm.getInstance(node->getEntity()));
    ASSERT_EQ(tm.getParent(tm.getInstance(quad)), node->getEntity());
    context.commitTransforms();

    filament::Scene* scene = engine->createScene();
    scene->addEntity(quad);
    const utils::Entity cameraEntity = utils::EntityManager::get().create();
    filament::Camera* camera = engine->createCamera(cameraEntity);
    camera->setProjection(filament::Camera::Projection::ORTHO, -1.0, 1.0, -1.0, 1.0, 0.1, 10.0);
    filament::View* view = engine->createView();
    view->setScene(scene);
    view->setCamera(camera);
    view->setViewport({0, 0, kSize, kSize});
    view->setPostProcessingEnabled(false);

    filament::Renderer* renderer = engine->createRenderer();
    filament::Renderer::ClearOptions clear;
    clear.clearColor = {0.0f, 0.0f, 1.0f, 1.0f};
    clear.clear = true;
    renderer->setClearOptions(clear);

    std::vector<std::uint8_t> pixels(kSize * kSize * 4, 0);
    std::atomic<bool> read = false;
    for (int frame = 0; frame < 50 && !read; ++frame) {
        if (renderer->beginFrame(swapChain)) {
            renderer->render(view);
            if (frame >= 2) TarnTest::ReadPixels(*renderer, kSize, kSize, pixels, read);
            renderer->endFrame();
        }
        context.flushAndWait();
    }
    ASSERT_TRUE(read);
    auto at = [&](int x, int y) {
        const std::uint8_t* p = &pixels[(std::size_t(y) * kSize + x) * 4];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(at(kSize / 2, kSize / 2), (std::array<int, 3>{255, 0, 0})); // the quad
    EXPECT_EQ(at(2, 2), (std::array<int, 3>{0, 0, 255}));                 // the clear colour

    engine->destroy(renderer);
    engine->destroy(view);
    engine->destroyCameraComponent(cameraEntity);
    utils::EntityManager::get().destroy(cameraEntity);
    engine->destroy(scene);
    engine->destroy(quad);
    utils::EntityManager::get().destroy(quad);
    engine->destroy(red);
    engine->destroy(vertexBuffer);
    context.destroySwapChain();
    EXPECT_EQ(context.getSwapChain(), nullptr);
}
