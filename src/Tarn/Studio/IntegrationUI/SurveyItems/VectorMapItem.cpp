#include "Tarn/Studio/IntegrationUI/SurveyItems/VectorMapItem.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Format/ShapeFileNode.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"

namespace Tarn::Studio::IntegrationUI {

namespace {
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

namespace {

// The project's system and origin, where a shape layer goes.
Format::ShapeFileNode::Placement PlacementIn(const Project* project) {
    Format::ShapeFileNode::Placement placement;
    if (project != nullptr) {
        placement.crs = project->crs.crs;
        placement.origin = project->crs.origin;
    }
    return placement;
}

} // namespace

void VectorMapItem::update() {
    const Format::ShapeFileNode::Placement placement = PlacementIn(GetOwner());
    // A new asset, or the project's system or origin changed: the layer is read again.
    const bool moved = mShapeNode != nullptr && !(mShapeNode->placement() == placement);
    const bool changed = assetReference.pollChanged() || moved;
    if (changed) {
        DestroyShapeNode();
    }
    Context* context = EngineContext();
    if (AwaitAssetFile(changed && context != nullptr) && context != nullptr) {
        mShapeNode = Format::ShapeFileNode::createFromFile(
                *context, assetReference.asset->path.string(), placement);
        if (mShapeNode != nullptr) {
            pending |= kPendingColor;
            // The author sees what the log says: a layer that does not lie where it belongs.
            if (const std::string& notice = mShapeNode->placementNotice(); !notice.empty()) {
                DocumentContext::Instance().Notice(3, Localize("Vector Map"),
                                                   assetReference.asset->path.filename().string() +
                                                           ": " + notice + ".");
            }
        }
    }
    if (mShapeNode == nullptr) {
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
    if (mShapeNode == nullptr) {
        return Box{};
    }
    // The layer's box lies around its anchor, the node's translation under the item.
    Box bounds = mShapeNode->getLocalBounds();
    bounds.center += mShapeNode->anchor();
    return bounds;
}

} // namespace Tarn::Studio::IntegrationUI
