/*
 * Redirects a screen's view into a texture and, when built with a post view, draws that texture
 * over the window on a quad. Each frame prepare must come before render: it fits the texture to
 * the screen's viewport and attaches the render target, then render draws the screen's view
 * followed by the quad that samples the result. Without a post view, prepare itself draws the
 * screen's view into the texture and render does nothing. The texture, target and material are
 * made on first use and kept until the size changes or the object ends.
 */
#include "Tarn/Scene/PostProcessor.h"

#include "Tarn/Canvas/CanvasUploader.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Screen.h"

#include "Embedded/MaterialUnlit.h"

#include <filament/Camera.h>
#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderTarget.h>
#include <filament/RenderableManager.h>
#include <filament/Renderer.h>
#include <filament/Scene.h>
#include <filament/Texture.h>
#include <filament/TextureSampler.h>
#include <filament/VertexBuffer.h>
#include <filament/View.h>
#include <filament/Viewport.h>
#include <math/vec4.h>
#include <utils/EntityManager.h>

namespace Tarn {

namespace {

// Six floats without padding, 24 bytes. The vertex buffer reads the position at byte 0 and uv at
// byte 16, so a change of layout must be repeated in its attributes.
struct QuadVertex {
    float position[4];
    float uv[2];
};

// The quad's material turns its texture coordinates over (v' = 1 - v), as a loaded image holds
// its top row first; a render target holds its bottom row first, so the coordinates here are
// turned over once more: the window's bottom shows the texture's first row.
constexpr QuadVertex kScreenQuad[4] = {{{-1, -1, 0, 1}, {0, 1}},
                                       {{1, -1, 0, 1}, {1, 1}},
                                       {{-1, 1, 0, 1}, {0, 0}},
                                       {{1, 1, 0, 1}, {1, 0}}};
// Two triangles sharing the edge between corners 1 and 2, both wound counter-clockwise as seen by
// the camera.
constexpr std::uint16_t kScreenQuadIndices[6] = {0, 1, 2, 2, 1, 3};

} // namespace

// Without a post view or an engine the quad, scene and camera stay unset, and the other methods
// test for that. The context must outlive this object, since the destructor uses it.
PostProcessor::PostProcessor(Context& context, bool withPostView) : mContext(&context) {
    filament::Engine* engine = context.getEngine();
    if (!withPostView || !engine) return;
    utils::EntityManager& entities = *context.getEntityManager();
    mQuad = entities.create();
    mPostView = engine->createView();
    mScene = engine->createScene();

    mCameraEntity = entities.create();
    mCamera = engine->createCamera(mCameraEntity);
    // The box runs from -1 to 1 both ways, so its corners are the quad's corners whatever the
    // window's shape. Seen from z = 1, the quad at z = 0 lies at distance 1, exactly the near
    // distance; a larger near value would cut it off.
    mCamera->setProjection(filament::Camera::Projection::ORTHO, -1.0, 1.0, -1.0, 1.0, 1.0, 100.0);
    mCamera->lookAt({0, 0, 1}, {0, 0, 0}, {0, 1, 0});

    mPostView->setScene(mScene);
    mPostView->setCamera(mCamera);
    // The quad shows a finished picture, so this view must not put it through tone mapping.
    mPostView->setPostProcessingEnabled(false);

    mVertexBuffer =
            filament::VertexBuffer::Builder()
                    .vertexCount(4)
                    .bufferCount(1)
                    .attribute(filament::VertexAttribute::POSITION, 0,
                               filament::VertexBuffer::AttributeType::FLOAT4, 0, sizeof(QuadVertex))
                    .attribute(filament::VertexAttribute::UV0, 0,
                               filament::VertexBuffer::AttributeType::FLOAT2, 16,
                               sizeof(QuadVertex))
                    .build(*engine);
    mIndexBuffer = filament::IndexBuffer::Builder()
                           .indexCount(6)
                           .bufferType(filament::IndexBuffer::IndexType::USHORT)
                           .build(*engine);
    // Both source arrays have static storage, so they remain valid however late the engine reads
    // them.
    CanvasUploader::uploadVertices(*engine, mVertexBuffer, kScreenQuad, sizeof(kScreenQuad));
    CanvasUploader::uploadIndices(*engine, mIndexBuffer, kScreenQuadIndices,
                                  sizeof(kScreenQuadIndices));
    // No material is given here; prepare or setQuadMaterialInstance supplies it later. With
    // culling off the quad is drawn without a frustum test.
    filament::RenderableManager::Builder(1)
            .geometry(0, filament::RenderableManager::PrimitiveType::TRIANGLES, mVertexBuffer,
                      mIndexBuffer)
            .boundingBox({{0, 0, 0}, {1, 1, 1}})
            .culling(false)
            .castShadows(false)
            .receiveShadows(false)
            .build(*engine, mQuad);
    mScene->addEntity(mQuad);
}

PostProcessor::~PostProcessor() {
    filament::Engine* engine = mContext->getEngine();
    if (!engine) return;
    // The view belongs to the screen and lives on, so it must not keep a pointer to the target
    // destroyed below. This reads the screen, which therefore has to be alive or replaced through
    // setScreen beforehand.
    if (mScreen && mScreen->getView() && mScreen->getView()->getRenderTarget() == mRenderTarget) {
        mScreen->getView()->setRenderTarget(nullptr);
    }
    if (mVertexBuffer) engine->destroy(mVertexBuffer);
    if (mIndexBuffer) engine->destroy(mIndexBuffer);
    // The renderable goes before the material, because its primitive still refers to the
    // material's instance. Destroying it in the engine removes only its components; the entity is
    // released separately.
    if (mQuad) {
        engine->destroy(mQuad);
        mContext->getEntityManager()->destroy(mQuad);
    }
    if (mColorTexture) engine->destroy(mColorTexture);
    if (mMaterial) engine->destroy(mMaterial);
    if (mRenderTarget) engine->destroy(mRenderTarget);
    if (mPostView) engine->destroy(mPostView);
    if (mScene) engine->destroy(mScene);
    if (mCamera) {
        engine->destroyCameraComponent(mCameraEntity);
        mContext->getEntityManager()->destroy(mCameraEntity);
    }
}

// Call this while the previous screen still exists, as its view is sent back to the default target
// first. The new screen's view is not touched until prepare; null turns prepare and render into
// no-ops.
void PostProcessor::setScreen(Screen* screen) {
    if (mScreen && mScreen->getView()) mScreen->getView()->setRenderTarget(nullptr);
    mScreen = screen;
}

// Builds the material on the first call and returns null without an engine or when the build
// fails, in which case the next call tries again. The instance belongs to the material, so callers
// must not destroy it.
filament::MaterialInstance* PostProcessor::getMaterialInstance() {
    filament::Engine* engine = mContext->getEngine();
    if (!mMaterial && engine) {
        const auto package = Embedded::MaterialUnlit();
        mMaterial = filament::Material::Builder()
                            .package(package.data(), package.size())
                            .build(*engine);
        if (mMaterial) {
            // Parameters start at zero in Filament 1.9: a zero tint or opacity would discard
            // every fragment of the pass.
            filament::MaterialInstance* instance = mMaterial->getDefaultInstance();
            instance->setParameter("tint", filament::math::float4{1.0f, 1.0f, 1.0f, 1.0f});
            instance->setParameter("opacity", 1.0f);
        }
    }
    return mMaterial ? mMaterial->getDefaultInstance() : nullptr;
}

// Lasts until prepare next remakes the texture, on first use or after a resize, and puts the
// default instance back. A custom instance has to be set again then, and needs the new texture
// bound to its own parameters.
void PostProcessor::setQuadMaterialInstance(filament::MaterialInstance* instance) {
    filament::Engine* engine = mContext->getEngine();
    if (!engine || !mQuad || !instance) return;
    filament::RenderableManager& renderables = engine->getRenderableManager();
    renderables.setMaterialInstanceAt(renderables.getInstance(mQuad), 0, instance);
}

void PostProcessor::prepare() {
    filament::Engine* engine = mContext->getEngine();
    if (!mScreen || !mEnabled || !engine || !mScreen->getView()) return;
    filament::View* view = mScreen->getView();
    const filament::Viewport& vp = view->getViewport();
    // A texture cannot have a zero side; the existing texture and target are kept until the
    // viewport has an area again.
    if (vp.width == 0 || vp.height == 0) return;

    // Runs on first use and on a change of size: with an 800 x 600 texture, a viewport of 1024 x
    // 768 rebuilds it, while later frames at that size skip the block.
    if (!mColorTexture || mColorTexture->getWidth(0) != vp.width ||
        mColorTexture->getHeight(0) != vp.height) {
        // Detached before the target is destroyed, so the view never holds a dead pointer.
        if (mRenderTarget && view->getRenderTarget() == mRenderTarget)
            view->setRenderTarget(nullptr);
        if (mColorTexture) engine->destroy(mColorTexture);
        if (mRenderTarget) engine->destroy(mRenderTarget);
        // The old target refers to the old texture; null makes the step below build one around the
        // new texture.
        mRenderTarget = nullptr;
        mColorTexture = filament::Texture::Builder()
                                .width(vp.width)
                                .height(vp.height)
                                .levels(1)
                                .sampler(filament::Texture::Sampler::SAMPLER_2D)
                                .format(filament::Texture::InternalFormat::RGBA8)
                                .usage(filament::Texture::Usage::COLOR_ATTACHMENT |
                                       filament::Texture::Usage::SAMPLEABLE)
                                .build(*engine);
        if (mPostView) {
            // Same size as the texture, so one texel covers one pixel. The origin is 0, 0 even if
            // the screen's viewport is offset.
            mPostView->setViewport({0, 0, vp.width, vp.height});
            if (filament::MaterialInstance* instance = getMaterialInstance()) {
                const filament::TextureSampler sampler(
                        filament::TextureSampler::MinFilter::LINEAR,
                        filament::TextureSampler::MagFilter::LINEAR,
                        filament::TextureSampler::WrapMode::CLAMP_TO_EDGE);
                // Has to be repeated for each new texture, since the instance would otherwise
                // still sample the destroyed one.
                instance->setParameter("baseColor", mColorTexture, sampler);
                filament::RenderableManager& renderables = engine->getRenderableManager();
                renderables.setMaterialInstanceAt(renderables.getInstance(mQuad), 0, instance);
            }
        }
    }
    if (!mRenderTarget) {
        mRenderTarget =
                filament::RenderTarget::Builder()
                        .texture(filament::RenderTarget::AttachmentPoint::COLOR, mColorTexture)
                        .build(*engine);
    }
    // Checked on every call, because setScreen detaches the target without destroying it; a new
    // screen of equal size just gets it attached.
    if (view->getRenderTarget() != mRenderTarget) view->setRenderTarget(mRenderTarget);
    // With no quad to draw, the screen's view is rendered here directly. Filament requires
    // standalone views to be rendered outside a frame, so this form of prepare must not run
    // between beginFrame and endFrame.
    if (!mPostView) {
        if (filament::Renderer* renderer = mContext->getRenderer())
            renderer->renderStandaloneView(view);
    }
}

// Belongs inside the renderer's current frame, after prepare.
void PostProcessor::render() {
    if (!mScreen || !mEnabled || !mPostView) return;
    filament::Renderer* renderer = mContext->getRenderer();
    if (!renderer || !mScreen->getView()) return;
    // The order matters: this fills the texture that the quad samples in the next call. Swapped,
    // the window would show the previous frame's picture.
    renderer->render(mScreen->getView());
    renderer->render(mPostView);
}

} // namespace Tarn
