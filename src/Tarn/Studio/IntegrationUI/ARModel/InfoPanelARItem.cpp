/*
 * Keeps an engine info panel in step with the fields of a document item. Setters elsewhere leave
 * pending bits and changed asset references; update() turns these into texture loads, a direct
 * colour change or a Rebuild, and creates the panel when there is none. A request to stand on the
 * ground waits in a flag until the panel's bounds have a height. ReleaseTexturesOf detaches
 * textures and marks the references so that a later update attaches them again, and the factory's
 * clone copies the fields and sets the pending bits for the same path.
 */
#include "Tarn/Studio/IntegrationUI/ARModel/InfoPanelARItem.h"

#include <math/vec4.h>

#include "Tarn/Core/Box.h"
#include "Tarn/Carto/InfoPanel.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Resource/Resource.h"
#include "Tarn/Resource/ResourceLoader.h"
#include "Tarn/Resource/ResourceRegistry.h"
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/CreateItemInLayer.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

// Rows are indexed by type minus kFirstType, so their order must follow the type numbers. The row
// at index 1 also serves as the fallback in Of.
constexpr InfoPanelTypeTraits kTraits[InfoPanelTypeTraits::kTypeCount] = {
        {"Theme", true, false, false, false, -1},
        {"Text", true, false, false, false, -1},
        {"Indicator Text", true, false, false, false, -1},
        {"Callout Side", true, false, false, false, -1},
        {"Callout Down", true, false, false, false, -1},
        {"Image", false, true, true, true, -1},
        {"Image + Title", true, true, false, true, -1},
        {"Image + Description", true, true, false, true, -1},
};

/// The texture the reference's asset holds, when it is live and valid; else null.
Resource* TextureOf(const AssetReference& reference) {
    return reference.isValid() ? reference.asset->resource : nullptr;
}

} // namespace

// Type 205 gives index 5, the "Image" row; 199 gives -1 and 208 gives 8, so both fall back to
// "Text".
const InfoPanelTypeTraits& InfoPanelTypeTraits::Of(std::int32_t type) {
    const std::int32_t index = type - kFirstType;
    return index >= 0 && index < kTypeCount ? kTraits[index] : kTraits[1];
}

// The exact type comparison is what makes the static_cast valid; an object of a derived class
// gives null.
InfoPanelARItem* AsInfoPanelARItem(Identifiable* object) {
    return object != nullptr && object->typeInfo() == typeid(InfoPanelARItem)
                   ? static_cast<InfoPanelARItem*>(object)
                   : nullptr;
}

InfoPanelARItem::InfoPanelARItem() {
    itemType = 103;
    state |= kAlwaysDrawOverlay;
}

InfoPanelARItem::~InfoPanelARItem() {
    if (mPanel != nullptr) {
        mPanel->destroy();
        mPanel = nullptr;
    }
}

TypeFactoryBase* InfoPanelARItem::typeFactory() const { return InfoPanelARItemTypeFactory::Get(); }

void InfoPanelARItem::initialize() { CreateNode(); }

void InfoPanelARItem::update() {
    Context* context = mOwner != nullptr ? mOwner->context : nullptr;
    bool rebuild = false;
    for (AssetReference* reference : {&image1, &header, &frame}) {
        if (!reference->pollChanged()) continue;
        rebuild = true;
        Asset* asset = reference->asset;
        if (reference->isValid() && asset->resource == nullptr && context != nullptr &&
            context->getResourceRegistry() != nullptr) {
            // The texture belongs to the asset, where every user of the asset finds it.
            static const ResourceOptions options{GENERATE_MIPMAPS, SRGB};
            asset->resource = context->getResourceRegistry()->load(asset->path.string(), &options);
        }
    }
    // Clears one pending bit and tells whether it was set: with pending at 0x60, consume(0x20)
    // returns true and leaves 0x40.
    auto consume = [this](std::uint32_t bit) {
        if ((pending & bit) == 0) return false;
        pending &= ~bit;
        MarkChanged();
        return true;
    };
    // consume stands left of the || so that it runs even when rebuild is already true; the other
    // way round, short-circuiting would leave the bit pending.
    rebuild = consume(kPendingType) || rebuild;
    rebuild = consume(kPendingText) || rebuild;
    if (consume(kPendingFontColor)) {
        if (mPanel != nullptr) {
            mPanel->setTextColor(filament::math::float4(fontColor, 1.0f), 0);
        } else {
            // Without a panel there is nothing to colour yet; Rebuild sets the colour on the one
            // created below.
            rebuild = true;
        }
    }
    rebuild = consume(kPendingFrame) || rebuild;
    rebuild = consume(kPendingRoundedBorder) || rebuild;
    // Created after the bits are consumed and before Rebuild, so a new panel can be filled in the
    // same update. The parent is set only here, so the node should exist by then; initialize()
    // calls CreateNode for that.
    if (mPanel == nullptr && context != nullptr) {
        mPanel = Carto::InfoPanel::Create(*context);
        if (mPanel != nullptr && mNode != nullptr) mPanel->setParent(mNode);
    }
    if (rebuild) Rebuild();
    if (mStandOnGround) StandIfBuilt();
}

void InfoPanelARItem::StandOnGround() {
    mStandOnGround = true;
    RequestVisit();
}

// The lower edge lies at centre minus half height, and the lift brings it to zero: a half height
// of 1.5 with centre 0.5 has its edge at -1.0 and is lifted by 1.0. The flag is cleared first, so
// one request lifts once.
void InfoPanelARItem::StandIfBuilt() {
    const Box box = localBounds();
    if (!(box.halfExtent.y > 0.0)) return; // no mesh yet: at a later update
    mStandOnGround = false;
    translate(filament::math::double3(0.0, box.halfExtent.y - box.center.y, 0.0));
    MarkChanged();
}

// The type goes in first, then only the content and options its traits offer; others are left
// untouched, not reset. Header and frame textures are set for every type, null when their
// reference holds none.
void InfoPanelARItem::Rebuild() {
    if (mPanel == nullptr) return;
    const InfoPanelTypeTraits& traits = InfoPanelTypeTraits::Of(infoPanelType);
    mPanel->setType(std::uint8_t(infoPanelType));
    if (traits.hasText) mPanel->setText(text1.Current(), 0);
    mPanel->setTextColor(filament::math::float4(fontColor, 1.0f), 0);
    if (traits.hasImage) mPanel->setImage(TextureOf(image1), false, 0);
    if (traits.hasFrameOption) mPanel->setUseFrame(useFrame);
    if (traits.hasRoundedBorderOption) mPanel->setUseRoundedCorner(useRoundedBorder);
    mPanel->setHeaderTexture(TextureOf(header), false);
    mPanel->setFrameTexture(TextureOf(frame), false);
    // Updating the panel here lets StandIfBuilt, which update() calls next, already see the new
    // bounds.
    SceneVisitor visitor(mPanel->getContext());
    mPanel->update(0.0f, visitor);
}

// References are matched through asset->resource, so this must run while the asset still points to
// the resource.
void InfoPanelARItem::ReleaseTexturesOf(Project* project, const Resource* resource) {
    if (project == nullptr || resource == nullptr) return;
    const auto* panels = project->changes.Objects(typeid(InfoPanelARItem));
    if (panels == nullptr) return;
    for (Statable* object : *panels) {
        auto* item = static_cast<InfoPanelARItem*>(object);
        bool holds = false;
        for (AssetReference* reference : {&item->image1, &item->header, &item->frame}) {
            if (reference->asset != nullptr && reference->asset->resource == resource) {
                reference->flags |= AssetReference::kRefreshForced;
                holds = true;
            }
        }
        if (!holds || item->mPanel == nullptr) continue;
        // All three textures are dropped even if only one matched, because the next Rebuild sets
        // them again together.
        item->mPanel->setImage(nullptr, false, 0);
        item->mPanel->setHeaderTexture(nullptr, false);
        item->mPanel->setFrameTexture(nullptr, false);
        item->RequestVisit();
    }
}

Box InfoPanelARItem::localBounds() const {
    return mPanel != nullptr ? mPanel->getLocalBounds() : Box{};
}

Identifiable* InfoPanelARItemTypeFactory::cloneItem(Identifiable& source, Layer* layer,
                                                    const std::string& name) const {
    InfoPanelARItem* original = AsInfoPanelARItem(&source);
    Layer* target = CloneTargetLayer(source, layer);
    if (original == nullptr || target == nullptr) return nullptr;
    Item* created = CreateItemInLayer(target, typeid(InfoPanelARItem), 103, name, true);
    InfoPanelARItem* copy = AsInfoPanelARItem(created);
    if (copy == nullptr) return nullptr;
    // The fields below are assigned directly, which sets no bits, so all are marked for the copy's
    // next update.
    copy->pending |= Statable::kPendingAll;
    if (original->node() != nullptr) copy->setTransform(original->node()->getTransform());
    copy->autoRotate = original->autoRotate;
    copy->infoPanelType = original->infoPanelType;
    copy->text1 = original->text1;
    copy->fontColor = original->fontColor;
    // Only the asset is passed on, so the original reference's flags, such as a forced refresh, do
    // not come along.
    copy->image1.Set(original->image1.asset);
    copy->header.Set(original->header.asset);
    copy->frame.Set(original->frame.asset);
    copy->useFrame = original->useFrame;
    copy->useRoundedBorder = original->useRoundedBorder;
    copy->isInteractable = original->isInteractable;
    // A memberwise copy of the whole record, customRange and sharedMask included.
    copy->objectConfig = original->objectConfig;
    copy->fsm = original->fsm;
    return copy;
}

} // namespace Tarn::Studio::IntegrationUI
