/*
 * Draws a shape file as a node under the item's node. `update` does the work: a changed asset
 * reference drops the old shape, a ready file is loaded into a new one, and then visibility and
 * colour are applied.
 */
#include "Tarn/Studio/IntegrationUI/Document/VectorMapItem.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Format/ShapeFileNode.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"

namespace Tarn::Studio::IntegrationUI {

namespace {
// Same bit as the general refresh request, so a refresh also reapplies the colour.
constexpr std::uint32_t kPendingColor = 0x10;
} // namespace

VectorMapItem::~VectorMapItem() { DestroyShapeNode(); }

void VectorMapItem::initialize() { CreateAssetItemNode(); }

void VectorMapItem::DestroyShapeNode() {
    if (mShapeNode != nullptr) {
        mShapeNode->destroy();
        mShapeNode = nullptr;
    }
}

void VectorMapItem::update() {
    const bool changed = assetReference.pollChanged();
    if (changed) {
        DestroyShapeNode();
    }
    Context* context = EngineContext();
    if (AwaitAssetFile(changed && context != nullptr) && context != nullptr) {
        mShapeNode = Format::ShapeFileNode::createFromFile(*context,
                                                           assetReference.asset->path.string());
        if (mShapeNode != nullptr) {
            // A new node lacks the item's colour; the bit raised here is consumed further down in
            // this same call.
            pending |= kPendingColor;
        }
    }
    if (mShapeNode == nullptr) {
        // Leaves a pending colour request unconsumed until a shape exists.
        return;
    }
    if (assetReference.isValid()) {
        AttachUnderItemNode(mShapeNode, assetReference.asset->isVisible());
    }
    if (Consume(kPendingColor)) {
        mShapeNode->setColor(color);
    }
}

Box VectorMapItem::localBounds() const {
    return mShapeNode != nullptr ? mShapeNode->getLocalBounds() : Box{};
}

} // namespace Tarn::Studio::IntegrationUI
