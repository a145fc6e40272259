/*
 * Connects a scene node to the implementation that reads and draws its point cloud. Creation
 * resolves the path, picks an implementation for the file, hands it to the node and only then
 * loads the data. Content, updates, hashes and chunks are forwarded to that implementation, with
 * empty results while there is none. The node owns both the implementation and the material
 * instance in its parameters.
 */
#include "Tarn/PointCloud/PointCloud.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/PointCloud/PointCloudImpl.h"
#include "Tarn/Resource/ResourceRegistry.h"

#include <filament/Engine.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>

namespace Tarn {

PointCloud::PointCloud(Context& context) : Node(context) {
    // The points draw on the node's own entity.
    acquireEntity();
}

PointCloud::~PointCloud() {
    // The implementation goes before the material instance, because Filament expects an instance
    // to outlive the renderables that use it.
    delete mImpl;
    mImpl = nullptr;
    if (parameters.materialInstance) {
        if (filament::Engine* engine = mContext->getEngine())
            engine->destroy(parameters.materialInstance);
        parameters.materialInstance = nullptr;
    }
}

void PointCloud::setImpl(PointCloudImpl* impl) {
    mImpl = impl;
    // An instance that already exists is kept, and the parameters are not applied again.
    if (!impl || parameters.materialInstance) return;
    if (filament::Material* material = impl->material()) {
        parameters.materialInstance = material->createInstance();
        parameters.apply();
    }
}

PointCloud* PointCloud::clone() const {
    auto* copy = new PointCloud(*mContext);
    copy->parameters = parameters;
    // The copied pointer still names this node's instance; left in place, both destructors would
    // destroy the same one.
    copy->parameters.materialInstance = nullptr;
    copy->loadSettings = loadSettings;
    copy->info = info;
    if (mImpl) {
        if (filament::Material* material = mImpl->material()) {
            copy->parameters.materialInstance = material->createInstance();
            copy->parameters.apply();
        }
        // Cloned last, so that the implementation finds the copy's settings, info and material
        // instance already in place.
        copy->mImpl = mImpl->clone(*copy);
    }
    return copy;
}

const utils::Entity* PointCloud::getContent() const { return mImpl ? mImpl->entities() : nullptr; }

std::size_t PointCloud::getContentCount() const { return mImpl ? mImpl->entityCount() : 0; }

void PointCloud::update(float deltaSeconds, SceneVisitor& visitor) {
    if (mImpl) mImpl->update(deltaSeconds, visitor);
}

std::uint32_t PointCloud::getContentHash(std::uint32_t seed) const {
    // Without an implementation the seed passes through unchanged, so the node adds nothing to a
    // combined hash.
    return mImpl ? mImpl->contentHash(seed) : seed;
}

Box PointCloud::getLocalBounds() const {
    Box box;
    if (!mImpl) return box;
    const filament::math::double3 lo(info.bMin), hi(info.bMax);
    // Corners become centre and half size: 2 and 10 on an axis give centre 6 and half extent 4.
    box.center = (lo + hi) * 0.5;
    box.halfExtent = (hi - lo) * 0.5;
    return box;
}

std::vector<const PointCloudCell*> PointCloud::chunks() const {
    return mImpl ? mImpl->chunks() : std::vector<const PointCloudCell*>{};
}

PointCloud* Context::createPointCloud(const std::string& path) {
    std::string resolved;
    if (!mResourceRegistry || !mResourceRegistry->resolvePath(path, resolved)) {
        Logger::Instance().Log(LogLevel::Warning,
                               "Context::createPointCloud() -> file not found : {}", path);
        return nullptr;
    }
    auto* node = new PointCloud(*this);
    PointCloudImpl* impl = PointCloudImpl::create(*node, resolved);
    if (!impl) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "Context::createPointCloud() -> not a point-cloud file : {}",
                               resolved);
        // Nothing has been attached yet, so only the bare node is given back to the context.
        destroy(node);
        return nullptr;
    }
    // Attached before loading, so the material instance exists while `load` runs, and a failed
    // load needs only the node destroyed: its destructor deletes the implementation.
    node->setImpl(impl);
    if (!impl->load(resolved)) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "Context::createPointCloud() -> failed to load : {}", resolved);
        destroy(node);
        return nullptr;
    }
    return node;
}

} // namespace Tarn
