#include "Tarn/Scene/ViewImage.h"

#include "Tarn/Canvas/CanvasUploader.h"
#include "Tarn/Core/RunnableQueue.h"
#include "Tarn/Core/TemplateRunnable.h"
#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Offscreen.h"
#include "Tarn/Scene/Screen.h"

#include "Embedded/MaterialViewImage.h"

#include <filament/Camera.h>
#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/Scene.h>
#include <filament/TextureSampler.h>
#include <filament/VertexBuffer.h>
#include <filament/View.h>
#include <filament/Viewport.h>
#include <utils/EntityManager.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace Tarn {

using filament::math::double3;
using filament::math::double4;
using filament::math::mat4;

namespace {

constexpr int kGridVertices = (ViewImage::kGridSteps + 1) * (ViewImage::kGridSteps + 1);
constexpr int kGridIndices = ViewImage::kGridSteps * ViewImage::kGridSteps * 6;
constexpr int kFloatsPerVertex = 7;
// Where the whole-view quad lies between the near and the far plane (normalized depth).
constexpr double kQuadDepth = -0.5;

/// The clip-space transform that maps the rectangle (in pixels of a viewport of that size, from
/// its bottom left; it may reach outside) onto the whole clip square: a viewport of the
/// rectangle's size then draws exactly the pixels the rectangle covers in the larger one.
mat4 Narrowing(double left, double bottom, double width, double height, double fullWidth,
               double fullHeight) {
    mat4 m(1.0);
    const double sx = fullWidth / width;
    const double sy = fullHeight / height;
    const double cx = (2.0 * left + width) / fullWidth - 1.0;
    const double cy = (2.0 * bottom + height) / fullHeight - 1.0;
    m[0][0] = sx;
    m[1][1] = sy;
    m[3][0] = -sx * cx;
    m[3][1] = -sy * cy;
    return m;
}

double3 Unproject(const mat4& worldFromClip, double x, double y, double z) {
    const double4 p = worldFromClip * double4(x, y, z, 1.0);
    return p.xyz / p.w;
}

void FreeBlock(void* buffer, std::size_t, void*) { std::free(buffer); }

template <typename T> void* Copy(const std::vector<T>& data, std::size_t count) {
    void* block = std::malloc(count * sizeof(T));
    std::memcpy(block, data.data(), count * sizeof(T));
    return block;
}

/// Pictures taken and waiting for their context's next drawn frame (main thread).
std::vector<ViewImage*>& Waiting() {
    static std::vector<ViewImage*> waiting;
    return waiting;
}

/// Pictures drawn so far, per context (main thread).
std::unordered_map<const Context*, std::uint64_t>& DrawnCounts() {
    static std::unordered_map<const Context*, std::uint64_t> counts;
    return counts;
}

} // namespace

std::uint64_t ViewImage::DrawnPictures(const Context& context) {
    const auto found = DrawnCounts().find(&context);
    return found != DrawnCounts().end() ? found->second : 0;
}

void ViewImage::RenderWaiting(Context& context) {
    std::vector<ViewImage*>& waiting = Waiting();
    std::vector<ViewImage*> due;
    std::erase_if(waiting, [&](ViewImage* image) {
        if (&image->mContext != &context) return false;
        due.push_back(image);
        return true;
    });
    for (ViewImage* image : due) {
        image->mPosted = false;
        image->renderInFrame();
    }
}

ViewImage::ViewImage(Context& context) : mContext(context) {}

ViewImage::~ViewImage() {
    std::erase(Waiting(), this);
    filament::Engine* engine = mContext.getEngine();
    if (engine == nullptr) return;
    if (mHasRenderable) engine->getRenderableManager().destroy(mEntity);
    if (mVertices) engine->destroy(mVertices);
    if (mIndices) engine->destroy(mIndices);
    if (mInstance) engine->destroy(mInstance);
    if (!mEntity.isNull()) mContext.getEntityManager()->destroy(mEntity);
    if (mOffscreen) {
        if (!mInScene.empty())
            mOffscreen->getScene()->removeEntities(mInScene.data(), mInScene.size());
        mOffscreen.reset();
    }
}

void ViewImage::setContent(std::span<const utils::Entity> entities) {
    mContent.assign(entities.begin(), entities.end());
}

bool ViewImage::take(const Screen& screen) {
    const auto width = static_cast<std::int64_t>(std::lround(screen.getViewportWidth()));
    const auto height = static_cast<std::int64_t>(std::lround(screen.getViewportHeight()));
    if (width <= 0 || height <= 0) return false;
    // The picture sees the view and its margins.
    const auto marginX = static_cast<std::int32_t>(std::lround(double(width) * mMargin));
    const auto marginY = static_cast<std::int32_t>(std::lround(double(height) * mMargin));
    if (!takeWithin(screen, {-marginX, -marginY, std::uint32_t(width + 2 * marginX),
                             std::uint32_t(height + 2 * marginY)}))
        return false;
    return true;
}

bool ViewImage::takeWithin(const Screen& screen, Region within) {
    const Camera* camera = screen.getCamera();
    const filament::Camera* source = screen.getFilamentCamera();
    if (camera == nullptr || source == nullptr) return false;
    const auto width = static_cast<std::uint32_t>(std::lround(screen.getViewportWidth()));
    const auto height = static_cast<std::uint32_t>(std::lround(screen.getViewportHeight()));
    if (width == 0 || height == 0 || within.width == 0 || within.height == 0) return false;
    if (!mOffscreen || within.width != mPictureRegion.width ||
        within.height != mPictureRegion.height) {
        if (mOffscreen && !mInScene.empty())
            mOffscreen->getScene()->removeEntities(mInScene.data(), mInScene.size());
        mInScene.clear();
        mOffscreen.reset(Offscreen::create(mContext, nullptr, 0, within.width, within.height,
                                           {0.0f}, false));
        mDrawn = false;
        if (mInstance) {
            filament::TextureSampler sampler(filament::TextureSampler::MinFilter::LINEAR,
                                             filament::TextureSampler::MagFilter::LINEAR);
            mInstance->setParameter("picture", mOffscreen->getColorTexture(), sampler);
        }
    }
    mWidth = width;
    mHeight = height;
    mPictureRegion = within;
    mTakenProjection = camera->getProjectionMatrix();
    mTakenModel = camera->getModelMatrix();
    mTakenClipFromWorld = mTakenProjection * camera->computeViewMatrix();
    // The view's projection narrowed (or widened) to the rectangle, pixel for pixel the view's
    // own inside it.
    const mat4 narrow =
            Narrowing(within.left, within.bottom, within.width, within.height, width, height);
    mPictureProjection = narrow * mTakenProjection;
    mPictureClipFromWorld = narrow * mTakenClipFromWorld;
    mPictureWorldFromClip = inverse(mPictureClipFromWorld);
    mTakenNear = source->getNear();
    mTakenFar = source->getCullingFar();
    mTakenOrigin = mContext.getWorldOrigin();
    filament::View& view = *mOffscreen->getView();
    filament::Camera& target = view.getCamera();
    target.setModelMatrix(source->getModelMatrix());
    target.setCustomProjection(mPictureProjection, mPictureProjection, mTakenNear, mTakenFar);
    // The screen's exposure applies once, when the picture is shown.
    target.setExposure(1.0f);
    mPending = true;
    post();
    return true;
}

bool ViewImage::sameAsTaken(const Screen& screen) const {
    const Camera* camera = screen.getCamera();
    return camera != nullptr && mOffscreen && camera->getProjectionMatrix() == mTakenProjection &&
           camera->getModelMatrix() == mTakenModel &&
           std::lround(screen.getViewportWidth()) == long(mWidth) &&
           std::lround(screen.getViewportHeight()) == long(mHeight) &&
           mContext.getWorldOrigin() == mTakenOrigin;
}

void ViewImage::post() {
    if (mPosted) return;
    // Drawn in the render phase of the next frame that draws, before the screens render.
    mPosted = true;
    Waiting().push_back(this);
    Context* context = &mContext;
    mContext.getRenderQueue().post(TemplateRunnable<>::create(
            [context] { ViewImage::RenderWaiting(*context); }, true, 0.0f));
}

void ViewImage::renderInFrame() {
    if (!mPending || !mOffscreen) return;
    filament::Scene& scene = *mOffscreen->getScene();
    if (mInScene != mContent) {
        if (!mInScene.empty()) scene.removeEntities(mInScene.data(), mInScene.size());
        if (!mContent.empty()) scene.addEntities(mContent.data(), mContent.size());
        mInScene = mContent;
    }
    mOffscreen->renderInFrame();
    ++DrawnCounts()[&mContext];
    mPending = false;
    mDrawn = true;
}

void ViewImage::ensureRenderable() {
    if (mHasRenderable || !mOffscreen) return;
    filament::Engine& engine = *mContext.getEngine();
    filament::Material* material = CanvasUploader::findOrBuildMaterial(
            mContext, "::view_image", Embedded::MaterialViewImage(), 0);
    if (material == nullptr) return;
    mInstance = material->createInstance();
    filament::TextureSampler sampler(filament::TextureSampler::MinFilter::LINEAR,
                                     filament::TextureSampler::MagFilter::LINEAR);
    mInstance->setParameter("picture", mOffscreen->getColorTexture(), sampler);
    mInstance->setParameter("opacity", 1.0f);
    using filament::VertexBuffer;
    mVertices = VertexBuffer::Builder()
                        .vertexCount(kGridVertices)
                        .bufferCount(1)
                        .attribute(filament::VertexAttribute::POSITION, 0,
                                   VertexBuffer::AttributeType::FLOAT3, 0, kFloatsPerVertex * 4)
                        .attribute(filament::VertexAttribute::CUSTOM0, 0,
                                   VertexBuffer::AttributeType::FLOAT4, 12, kFloatsPerVertex * 4)
                        .build(engine);
    mIndices = filament::IndexBuffer::Builder()
                       .indexCount(kGridIndices)
                       .bufferType(filament::IndexBuffer::IndexType::UINT)
                       .build(engine);
    mEntity = mContext.getEntityManager()->create();
    mVertexData.assign(std::size_t(kGridVertices) * kFloatsPerVertex, 0.0f);
    mIndexData.assign(kGridIndices, 0);
    upload(kGridVertices, kGridIndices);
    filament::RenderableManager::Builder(1)
            .boundingBox({{0.0f, 0.0f, 0.0f}, {1.0e7f, 1.0e7f, 1.0e7f}})
            .material(0, mInstance)
            .geometry(0, filament::RenderableManager::PrimitiveType::TRIANGLES, mVertices, mIndices,
                      0, 0)
            .culling(false)
            .castShadows(false)
            .receiveShadows(false)
            .priority(6)
            .build(engine, mEntity);
    mHasRenderable = true;
}

void ViewImage::upload(std::size_t vertexCount, std::size_t indexCount) {
    filament::Engine& engine = *mContext.getEngine();
    const std::size_t floats = vertexCount * kFloatsPerVertex;
    mVertices->setBufferAt(engine, 0,
                           filament::VertexBuffer::BufferDescriptor(
                                   Copy(mVertexData, floats), floats * sizeof(float), FreeBlock));
    if (indexCount > 0) {
        mIndices->setBuffer(engine, filament::IndexBuffer::BufferDescriptor(
                                            Copy(mIndexData, indexCount),
                                            indexCount * sizeof(std::uint32_t), FreeBlock));
    }
}

bool ViewImage::place(const Screen& screen, double planeHeight) {
    ensureRenderable();
    const Camera* camera = screen.getCamera();
    if (!mHasRenderable || camera == nullptr) return false;
    const double3 origin = mContext.getWorldOrigin();
    const bool same = camera->getProjectionMatrix() == mTakenProjection &&
                      camera->getModelMatrix() == mTakenModel &&
                      std::lround(screen.getViewportWidth()) == long(mWidth) &&
                      std::lround(screen.getViewportHeight()) == long(mHeight);
    std::size_t vertexCount = 0;
    std::size_t indexCount = 0;
    const auto put = [&](const double3& world) {
        const double4 clip = mPictureClipFromWorld * double4(world, 1.0);
        const double3 local = world - origin;
        float* v = &mVertexData[vertexCount * kFloatsPerVertex];
        v[0] = float(local.x);
        v[1] = float(local.y);
        v[2] = float(local.z);
        v[3] = float(clip.x);
        v[4] = float(clip.y);
        v[5] = float(clip.z);
        v[6] = float(clip.w);
        ++vertexCount;
    };
    if (same) {
        // The camera that took the picture: every pixel of the view gets its own back.
        put(Unproject(mPictureWorldFromClip, -1.0, -1.0, kQuadDepth));
        put(Unproject(mPictureWorldFromClip, 1.0, -1.0, kQuadDepth));
        put(Unproject(mPictureWorldFromClip, -1.0, 1.0, kQuadDepth));
        put(Unproject(mPictureWorldFromClip, 1.0, 1.0, kQuadDepth));
        const std::uint32_t quad[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(mIndexData.data(), quad, sizeof quad);
        indexCount = 6;
    } else {
        // The picture on the plane: a grid over it whose points are where the rays of the camera
        // that took it meet the plane; cells that reach past the horizon are left out.
        constexpr int n = kGridSteps;
        std::uint32_t slots[n + 1][n + 1];
        for (int j = 0; j <= n; ++j) {
            for (int i = 0; i <= n; ++i) {
                slots[j][i] = ~0u;
                const double x = -1.0 + 2.0 * i / n;
                const double y = -1.0 + 2.0 * j / n;
                const double3 nearPoint = Unproject(mPictureWorldFromClip, x, y, -1.0);
                const double3 farPoint = Unproject(mPictureWorldFromClip, x, y, 1.0);
                const double dy = farPoint.y - nearPoint.y;
                if (!(std::abs(dy) > 1e-12)) continue;
                const double s = (planeHeight - nearPoint.y) / dy;
                if (!(s > 0.0 && s < 1.0)) continue;
                slots[j][i] = std::uint32_t(vertexCount);
                put(nearPoint + s * (farPoint - nearPoint));
            }
        }
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                const std::uint32_t a = slots[j][i], b = slots[j][i + 1];
                const std::uint32_t c = slots[j + 1][i], d = slots[j + 1][i + 1];
                if (a == ~0u || b == ~0u || c == ~0u || d == ~0u) continue;
                const std::uint32_t cell[6] = {a, b, c, c, b, d};
                std::memcpy(&mIndexData[indexCount], cell, sizeof cell);
                indexCount += 6;
            }
        }
    }
    if (vertexCount > 0) upload(vertexCount, indexCount);
    mPlacedOrigin = origin;
    mPlaced = true;
    filament::RenderableManager& renderables = mContext.getEngine()->getRenderableManager();
    renderables.setGeometryAt(renderables.getInstance(mEntity), 0,
                              filament::RenderableManager::PrimitiveType::TRIANGLES, mVertices,
                              mIndices, 0, indexCount);
    return same;
}

bool ViewImage::placedAtOrigin() const noexcept {
    return mPlaced && mPlacedOrigin == mContext.getWorldOrigin();
}

} // namespace Tarn
