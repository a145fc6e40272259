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
#include <filament/Renderer.h>
#include <filament/Scene.h>
#include <filament/Skybox.h>
#include <filament/TransformManager.h>
#include <filament/TextureSampler.h>
#include <filament/VertexBuffer.h>
#include <filament/View.h>
#include <filament/Viewport.h>
#include <utils/EntityManager.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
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

/// Whether two rectangles share a pixel.
bool Meet(const ViewImage::Part& a, const ViewImage::Part& b) {
    return a.width > 0 && a.height > 0 && b.width > 0 && b.height > 0 &&
           a.left < b.left + b.width && b.left < a.left + a.width &&
           a.bottom < b.bottom + b.height && b.bottom < a.bottom + a.height;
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
    mPartPending = false;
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

bool ViewImage::retakePart(const Screen& screen, Part part, int reach) {
    if (!mOffscreen || !(mDrawn || mPending) || (mPending && !mPartPending) || !sameAsTaken(screen))
        return false;
    const auto pictureWidth = std::int32_t(mPictureRegion.width);
    const auto pictureHeight = std::int32_t(mPictureRegion.height);
    const std::int32_t left = std::max(part.left, 0);
    const std::int32_t bottom = std::max(part.bottom, 0);
    const std::int32_t right = std::min(part.left + part.width, pictureWidth);
    const std::int32_t top = std::min(part.bottom + part.height, pictureHeight);
    if (right <= left || top <= bottom) return false;
    Part cut{left, bottom, right - left, top - bottom};
    if (mPending) {
        // Two parts before a frame: the rectangle around both.
        const std::int32_t l = std::min(cut.left, mPart.left);
        const std::int32_t b = std::min(cut.bottom, mPart.bottom);
        const std::int32_t r = std::max(cut.left + cut.width, mPart.left + mPart.width);
        const std::int32_t t = std::max(cut.bottom + cut.height, mPart.bottom + mPart.height);
        cut = {l, b, r - l, t - b};
        reach = std::max(reach, mPartReach);
    }
    mPart = cut;
    mPartReach = std::max(reach, 0);
    mPending = true;
    mPartPending = true;
    post();
    return true;
}

ViewImage::Part ViewImage::partOf(const double3& center, const double3& halfExtent,
                                  int grow) const {
    const auto pictureWidth = double(mPictureRegion.width);
    const auto pictureHeight = double(mPictureRegion.height);
    const Part whole{0, 0, std::int32_t(mPictureRegion.width), std::int32_t(mPictureRegion.height)};
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    // The box is cut by the near plane (clip z + w >= 0): what lies behind it, or behind the
    // camera, is drawn nowhere, and a box that reaches past the camera (a large chunk around it)
    // covers only what its part in front of the plane projects to.
    double4 corners[8];
    for (int corner = 0; corner < 8; ++corner) {
        const double3 p{center.x + ((corner & 1) ? halfExtent.x : -halfExtent.x),
                        center.y + ((corner & 2) ? halfExtent.y : -halfExtent.y),
                        center.z + ((corner & 4) ? halfExtent.z : -halfExtent.z)};
        corners[corner] = mPictureClipFromWorld * double4(p, 1.0);
    }
    const auto front = [](const double4& clip) { return clip.z + clip.w; };
    bool unbounded = false;
    const auto cover = [&](const double4& clip) {
        if (!(clip.w > 1e-9)) {
            unbounded = true;
            return;
        }
        const double x = (clip.x / clip.w + 1.0) * 0.5 * pictureWidth;
        const double y = (clip.y / clip.w + 1.0) * 0.5 * pictureHeight;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    };
    for (int corner = 0; corner < 8; ++corner) {
        const double d = front(corners[corner]);
        if (d >= 0.0) cover(corners[corner]);
        // The box's edges from this corner that cross the plane (each edge once).
        for (const int axis : {1, 2, 4}) {
            if ((corner & axis) != 0) continue;
            const double4& other = corners[corner | axis];
            const double e = front(other);
            if ((d < 0.0) == (e < 0.0)) continue;
            const double t = d / (d - e);
            cover(corners[corner] + t * (other - corners[corner]));
        }
    }
    if (unbounded) return whole;
    if (!(minX <= maxX)) return {}; // wholly behind the near plane
    // Kept well inside the integers before the cut to the picture.
    const double limit = 4.0 * (pictureWidth + pictureHeight) + 16.0;
    const auto at = [&](double v) { return std::int32_t(std::clamp(v, -limit, limit)); };
    const std::int32_t left = at(std::floor(minX)) - grow;
    const std::int32_t bottom = at(std::floor(minY)) - grow;
    const std::int32_t right = at(std::ceil(maxX)) + grow;
    const std::int32_t top = at(std::ceil(maxY)) + grow;
    return {left, bottom, std::max(right - left, 0), std::max(top - bottom, 0)};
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
    if (!mPartPending || !renderPart()) {
        filament::Scene& scene = *mOffscreen->getScene();
        if (mInScene != mContent) {
            if (!mInScene.empty()) scene.removeEntities(mInScene.data(), mInScene.size());
            if (!mContent.empty()) scene.addEntities(mContent.data(), mContent.size());
            mInScene = mContent;
        }
        mOffscreen->renderInFrame();
    }
    mPartPending = false;
    ++DrawnCounts()[&mContext];
    mPending = false;
    mDrawn = true;
}

bool ViewImage::renderPart() {
    filament::Engine& engine = *mContext.getEngine();
    filament::View& view = *mOffscreen->getView();
    filament::Scene& scene = *mOffscreen->getScene();
    const std::uint32_t width = mPictureRegion.width;
    const std::uint32_t height = mPictureRegion.height;
    const auto partWidth = std::uint32_t(mPart.width);
    const auto partHeight = std::uint32_t(mPart.height);
    // What meets the rectangle: the drawings whose boxes, grown by their reach, cover a pixel of
    // it. The rest would only cost the renderer their vertices.
    filament::RenderableManager& renderables = engine.getRenderableManager();
    filament::TransformManager& transforms = engine.getTransformManager();
    const double3 origin = mContext.getWorldOrigin();
    const double3 eye = mTakenModel[3].xyz;
    const double3 forward = -normalize(mTakenModel[2].xyz);
    mPartContent.clear();
    mPartCovers.clear();
    mPartDepths.clear();
    for (const utils::Entity entity : mContent) {
        const auto instance = renderables.getInstance(entity);
        if (!instance) continue;
        const filament::Box local = renderables.getAxisAlignedBoundingBox(instance);
        mat4 placed(1.0);
        if (const auto t = transforms.getInstance(entity))
            placed = mat4(transforms.getWorldTransform(t));
        // The box's corners in the world (the transform is relative to the world origin).
        double3 low(std::numeric_limits<double>::infinity()), high(-low);
        for (int corner = 0; corner < 8; ++corner) {
            const double3 p{
                    local.center.x + ((corner & 1) ? local.halfExtent.x : -local.halfExtent.x),
                    local.center.y + ((corner & 2) ? local.halfExtent.y : -local.halfExtent.y),
                    local.center.z + ((corner & 4) ? local.halfExtent.z : -local.halfExtent.z)};
            const double3 world = (placed * double4(p, 1.0)).xyz + origin;
            low = min(low, world);
            high = max(high, world);
        }
        const double3 center = (low + high) * 0.5;
        const Part covers = partOf(center, (high - low) * 0.5, mPartReach);
        if (!Meet(covers, mPart)) continue;
        // The renderer orders translucent drawings by their centres' distance along the view:
        // two that meet each other at one distance come in an order of its own choosing, which
        // a pass of some of them need not repeat. The whole picture is drawn then.
        const double depth = dot(center - eye, forward);
        for (std::size_t i = 0; i < mPartContent.size(); ++i) {
            const double other = mPartDepths[i];
            if (std::abs(depth - other) <= 1e-6 * std::max(std::abs(depth), std::abs(other)) &&
                Meet(covers, mPartCovers[i]))
                return false;
        }
        mPartContent.push_back(entity);
        mPartCovers.push_back(covers);
        mPartDepths.push_back(depth);
    }
    // The rectangle cleared as the whole picture is: a pass of nothing through a viewport of the
    // rectangle alone, whose clear and background reach no pixel outside it.
    if (!mInScene.empty()) scene.removeEntities(mInScene.data(), mInScene.size());
    mInScene.clear();
    // The renderer's clearing of the frame reaches a target of a view's own as well: off for
    // these passes, which keep the rest of the picture.
    filament::Renderer* renderer = mContext.getRenderer();
    const Context::ClearOptions own = mContext.clearOptionsOf(renderer);
    if (renderer != nullptr) {
        filament::Renderer::ClearOptions keep;
        keep.clear = false;
        keep.discard = false;
        renderer->setClearOptions(keep);
    }
    view.setViewport({mPart.left, mPart.bottom, partWidth, partHeight});
    mOffscreen->renderInFrame();
    // Then what meets it, with the camera and the viewport of the whole picture (the same
    // pixels as a whole retake draws, which a projection narrowed to the rectangle would round
    // otherwise), its drawings cut to the rectangle and no background over the rest.
    view.setViewport({0, 0, width, height});
    filament::Skybox* background = scene.getSkybox();
    scene.setSkybox(nullptr);
    std::vector<filament::MaterialInstance*> cut;
    for (const utils::Entity entity : mPartContent) {
        const auto instance = renderables.getInstance(entity);
        const std::size_t primitives = renderables.getPrimitiveCount(instance);
        for (std::size_t i = 0; i < primitives; ++i) {
            filament::MaterialInstance* mi = renderables.getMaterialInstanceAt(instance, i);
            if (mi == nullptr) continue;
            mi->setScissor(std::uint32_t(mPart.left), std::uint32_t(mPart.bottom), partWidth,
                           partHeight);
            cut.push_back(mi);
        }
    }
    if (!mPartContent.empty()) {
        scene.addEntities(mPartContent.data(), mPartContent.size());
        mOffscreen->renderInFrame();
        scene.removeEntities(mPartContent.data(), mPartContent.size());
    }
    for (filament::MaterialInstance* mi : cut) mi->unsetScissor();
    scene.setSkybox(background);
    if (renderer != nullptr) mContext.setClearOptions(*renderer, own);
    ++mPartsDrawn;
    return true;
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
