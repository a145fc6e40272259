/*
 * Shows a picture asset as a textured quad under the item's node. The work happens in update: a
 * reported asset change is followed from asset to resource to texture, which decides whether the
 * quad is attached and scaled or detached, and then a pending opacity is written to the material.
 * The quad is made on the first such change that finds an engine context and is reused afterwards.
 * localBounds reads the quad's own transform, so the box follows the scale that update last set.
 */
#include "Tarn/Studio/IntegrationUI/Document/ImageItem.h"

#include <filament/MaterialInstance.h>
#include <filament/Texture.h>
#include <filament/TextureSampler.h>
#include <math/mat4.h>

#include "Tarn/Scene/Context.h"
#include "Tarn/Canvas/Figure.h"
#include "Tarn/Resource/Resource.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"

namespace Tarn::Studio::IntegrationUI {

using namespace filament::math;

namespace {

filament::MaterialInstance* MaterialOf(Figure* figure) {
    return figure != nullptr ? figure->renderable().materialInstance : nullptr;
}
} // namespace

ImageItem::~ImageItem() {
    if (mImageNode != nullptr) {
        mImageNode->destroy();
        mImageNode = nullptr;
    }
}

void ImageItem::initialize() { CreateAssetItemNode(); }

void ImageItem::update() {
    if (assetReference.pollChanged()) {
        Context* context = EngineContext();
        if (mImageNode == nullptr && context != nullptr) {
            // A unit quad in the ground plane: x across, z along, facing up.
            mImageNode = context->createFigure(float3(0.0f), float3(0.5f, 0.0f, 0.0f),
                                               float3(0.0f, 0.0f, 0.5f), nullptr,
                                               float4(0.0f, 1.0f, 0.0f, 1.0f));
        }
        Resource* resource = nullptr;
        if (IsAssetUsable()) {
            resource = assetReference.asset->resource;
            if (resource == nullptr) {
                AttachUnderItemNode(mImageNode, false);
                resource = LoadAssetResource();
            }
        }
        filament::Texture* texture = resource != nullptr ? resource->getTexture() : nullptr;
        // Null covers an unusable asset, a failed load and a resource without a texture; only the
        // last still has a resource and marks the asset below.
        if (texture == nullptr) {
            AttachUnderItemNode(mImageNode, false);
            if (resource != nullptr) {
                assetReference.asset->SetStateBit(false); // loaded, but not a picture
            }
        } else if (mImageNode != nullptr) {
            if (filament::MaterialInstance* material = MaterialOf(mImageNode)) {
                using filament::TextureSampler;
                material->setParameter("baseColor", texture,
                                       TextureSampler(TextureSampler::MinFilter::LINEAR,
                                                      TextureSampler::MagFilter::LINEAR,
                                                      TextureSampler::WrapMode::CLAMP_TO_EDGE));
            }
            const double width = texture->getWidth(0);
            const double height = texture->getHeight(0);
            // A 400 by 250 texture gives the scale (4, 1, 2.5), so the unit quad becomes 4 units
            // across and 2.5 along.
            mImageNode->setTransform(mat4::scaling(double3(width / 100.0, 1.0, height / 100.0)));
            AttachUnderItemNode(mImageNode, true);
            pending |= kPendingOpacity;
        }
    }
    // The quad is tested first, so without one the bit is not consumed and the opacity waits until
    // the quad exists.
    if (mImageNode != nullptr && Consume(kPendingOpacity)) {
        if (filament::MaterialInstance* material = MaterialOf(mImageNode)) {
            material->setParameter("opacity", opacity);
        }
    }
}

Box ImageItem::localBounds() const {
    if (mImageNode == nullptr) {
        return Box{};
    }
    Box box = mImageNode->getLocalBounds();
    const mat4 scale = mImageNode->getTransform();
    // The transform is a pure scale, so its diagonal holds the factors: a half extent of 0.5
    // across with scale 4 becomes 2. The centre needs no scaling because the quad is built around
    // the origin.
    box.halfExtent *= double3(scale[0][0], scale[1][1], scale[2][2]);
    return box;
}

} // namespace Tarn::Studio::IntegrationUI
