/*
 * Keeps a video rectangle's shape in step with its file, draws it in the editor and copies it. An
 * asset change or a property edit leaves pending bits, and the next update turns them into a new
 * height. The local bounds come from width, height and anchor, and the overlay builds its quad
 * from those bounds and the world transform, so an edit shows without a separate rebuild here.
 */
#include "Tarn/Studio/IntegrationUI/ARModel/VideoARItem.h"

#include <math/mat4.h>
#include <math/vec4.h>

#include "Tarn/Core/Box.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Core/DrawListStyle.h"
#include "Tarn/Core/IconNames.h"
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AROverlay.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AssetItemCopy.h"
#include "Tarn/Studio/IntegrationUI/AR/VideoSizeProbe.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"

namespace Tarn::Studio::IntegrationUI {

VideoARItem::VideoARItem() {
    itemType = 100;
    state |= kAlwaysDrawOverlay;
}

void VideoARItem::initialize() { CreateAssetItemNode(); }

void VideoARItem::update() {
    // The size is zeroed before the probe, so a failed or cleared asset leaves 0 x 0 and the
    // height step below is skipped instead of dividing by an old width.
    if (assetReference.pollChanged()) {
        videoWidth = 0;
        videoHeight = 0;
        if (assetReference.isValid()) {
            VideoSize size;
            if (ProbeVideoSize(assetReference.asset->path.string(), size)) {
                videoWidth = size.width;
                videoHeight = size.height;
                pending |= kPendingSize;
            } else {
                isVideoContainsAlphaMask = false;
                lockAspectRatio = false;
            }
        }
    }
    // This must run before the size test below: the alpha-mask bit is turned into a size bit,
    // which the same update then handles.
    if (Consume(kPendingAlphaMask)) {
        pending |= kPendingSize;
    }
    // Consume stands first so that the bit is taken even when the size is unknown or the lock is
    // off. For a 1920 x 1080 video and width 2 the height becomes 1.125, or 0.5625 with an alpha
    // mask.
    if (Consume(kPendingSize) && videoWidth != 0 && videoHeight != 0 && lockAspectRatio) {
        height = float(videoHeight) / float(videoWidth) * width *
                 (isVideoContainsAlphaMask ? 0.5f : 1.0f);
    }
}

Box VideoARItem::localBounds() const {
    const double w = width / 2.0;
    const double h = height / 2.0;
    const double depth = double(0.15f);
    // The default anchor 22 gives row 2, column 1 and layer 1, so the centre is (0, h, 0) and the
    // lower edge lies on the origin.
    const int row = anchor / 9;
    const int column = anchor % 3;
    const int layer = (anchor / 3) % 3;
    Box box;
    box.center.x = column == 0 ? w : column == 2 ? -w : 0.0;
    box.center.y = row == 0 ? -h : row == 2 ? h : 0.0;
    box.center.z = layer == 0 ? -depth : layer == 2 ? depth : 0.0;
    box.halfExtent = {w, h, depth};
    return box;
}

void VideoARItem::drawOverlay(double, SceneVisitor& visitor) {
    DrawList* list = visitor.getCanvas();
    if (list == nullptr || mNode == nullptr) return;
    using filament::math::double3;
    using filament::math::double4;
    const Box box = localBounds();
    const filament::math::mat4 world = worldTransform();
    const double3 centre = (world * double4(box.center, 1.0)).xyz;
    // The first two matrix columns are the item's world axes, so the half-edges carry its rotation
    // and scale into the quad.
    const double3 u = world[0].xyz * box.halfExtent.x;
    const double3 v = world[1].xyz * box.halfExtent.y;
    const float strength = (state & kSelected) != 0 ? 1.0f : 0.5f;
    DrawListState saved;
    list->pushState(saved);
    list->beginView(nullptr);
    DrawOverlayIcon(*list, EngineContext(), kIconVideoInView, centre, OverlayWhite(strength));
    int pushed = list->pushStyleInt(DrawListStyle::drawFlags, 6);
    // The mask keeps the alpha byte and clears the colour, which makes the fill black at the
    // chosen strength.
    pushed += list->pushStyleColor(DrawListStyle::fillColor,
                                   OverlayWhite(strength, 0.5f) & 0xFF000000u);
    pushed += list->pushStyleColor(DrawListStyle::lineColor, OverlayWhite(strength));
    pushed += list->pushStyleFloat(DrawListStyle::lineWidth, 0.5f);
    list->drawQuad(centre, u, v);
    list->popStyle(pushed);
    list->endView();
    list->popState();
}

TypeFactoryBase* VideoARItem::typeFactory() const { return VideoARItemTypeFactory::Get(); }

Identifiable* VideoARItemTypeFactory::cloneItem(Identifiable& source, Layer* layer,
                                                const std::string& name) const {
    // The exact type is compared, so an instance of a derived class is refused too; the casts
    // below rely on this.
    if (source.typeInfo() != typeid(VideoARItem)) return nullptr;
    auto& original = static_cast<VideoARItem&>(source);
    auto* copy = static_cast<VideoARItem*>(CopyAssetItem(source, layer, name));
    if (copy == nullptr) return nullptr;
    copy->autoRotate = original.autoRotate;
    copy->width = original.width;
    copy->height = original.height;
    copy->fit = original.fit;
    copy->isVideoContainsAlphaMask = original.isVideoContainsAlphaMask;
    copy->useBackface = original.useBackface;
    copy->isInteractable = original.isInteractable;
    copy->audioConfig = original.audioConfig;
    copy->objectConfig = original.objectConfig;
    copy->anchor = original.anchor;
    copy->videoWidth = original.videoWidth;
    copy->videoHeight = original.videoHeight;
    copy->lockAspectRatio = original.lockAspectRatio;
    return copy;
}

} // namespace Tarn::Studio::IntegrationUI
