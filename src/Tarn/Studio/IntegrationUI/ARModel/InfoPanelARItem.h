#pragma once

#include <cstdint>
#include <string>

#include <math/vec3.h>

#include "Tarn/Core/UUID.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ObjectConfigAR.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetReference.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNodable.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"
#include "Tarn/Studio/IntegrationUI/Document/LocaleString.h"

namespace Tarn {
class Resource;
}

namespace Tarn::Carto {
class InfoPanel;
}

namespace Tarn::Studio::IntegrationUI {

/// What a panel type (200 to 207) shows and offers.
struct InfoPanelTypeTraits {
    const char* name;
    bool hasText;
    bool hasImage;
    bool hasFrameOption;
    bool hasRoundedBorderOption;
    /// The auto-rotate mode the type fixes; -1 for none.
    std::int32_t fixedAutoRotate;

    static constexpr std::int32_t kFirstType = 200;
    static constexpr std::int32_t kTypeCount = 8;
    /// The traits of the type; those of 201 ("Text") for a type outside 200 to 207.
    static const InfoPanelTypeTraits& Of(std::int32_t type);
};

/**
 * A 3-D information panel of the AR scene (item type 103): a text, an image, a header and a
 * frame in one of eight panel types. The item owns an engine info panel under its node and
 * keeps it in step with its fields at every update. `fsm` names the state machine that drives
 * it in the AR application (all zero: none).
 *
 * Pending bits: 0x20 type, 0x40 text, 0x100 font colour (only the colour is set while the panel
 * exists), 0x1000 frame, 0x2000 rounded border (each rebuilds the panel); 0x4000 interactable,
 * 0x8000 ranges and 0x10000 state machine are not read by the update.
 */
class InfoPanelARItem : public ItemNodable {
public:
    static constexpr std::uint32_t kPendingType = 0x20;
    static constexpr std::uint32_t kPendingText = 0x40;
    static constexpr std::uint32_t kPendingFontColor = 0x100;
    static constexpr std::uint32_t kPendingFrame = 0x1000;
    static constexpr std::uint32_t kPendingRoundedBorder = 0x2000;
    static constexpr std::uint32_t kPendingInteractable = 0x4000;
    static constexpr std::uint32_t kPendingRange = 0x8000;
    static constexpr std::uint32_t kPendingFSM = 0x10000;

    InfoPanelARItem();
    ~InfoPanelARItem() override;

    TARN_DOCUMENT_TYPE(InfoPanelARItem)
    TypeFactoryBase* typeFactory() const override;
    const char* kindName() const override { return "InfoPanelARItem"; }

    void initialize() override;
    /// Loads the textures of changed references, consumes the pending bits, creates the panel
    /// on the first call and rebuilds it when a reference or a shown field changed.
    void update() override;
    bool isTransformable() const override { return true; }
    bool showsSelectionBox() const override { return true; }
    bool isDropPlaceable() const override { return true; }
    /// The panel's bounds; all zero while there is none.
    Box localBounds() const override;

    /// The engine panel, or null before the first update.
    Carto::InfoPanel* GetPanel() const { return mPanel; }

    /**
     * Stands the panel on the ground as a sign stands: its lower edge at its position's height
     * (the panel is centred on its origin, which goes up by half the panel's height). The size is
     * known once the panel's mesh is built, which the next update does: the panel is lifted
     * there, or at the first later update that builds it. Asks for that visit itself.
     */
    void StandOnGround();
    /// Whether StandOnGround waits for the panel's mesh.
    bool IsWaitingToStand() const { return mStandOnGround; }

    /**
     * Makes the project's panels that show the resource (as image, header or frame) let go of
     * it before its asset gives it back; they take the asset's texture again at their next
     * update. Registered as an asset resource-release listener.
     */
    static void ReleaseTexturesOf(Project* project, const Resource* resource);

    std::int32_t infoPanelType = 201;
    LocaleString text1;
    filament::math::float3 fontColor{1.0f, 1.0f, 1.0f};
    AssetReference image1;
    AssetReference header;
    AssetReference frame;
    std::int32_t autoRotate = 0;
    bool useFrame = true;
    bool useRoundedBorder = true;
    bool isInteractable = false;
    ObjectConfigAR objectConfig;
    UUID fsm;

private:
    void Rebuild();
    /// Lifts the panel asked to stand on the ground once its mesh has a height.
    void StandIfBuilt();

    Carto::InfoPanel* mPanel = nullptr; // owned, destroyed through its engine context
    bool mStandOnGround = false;
};

class InfoPanelARItemTypeFactory final
    : public KindTypeFactory<InfoPanelARItemTypeFactory, InfoPanelARItem> {
public:
    static constexpr const char* kName = "InfoPanelARItem";

    /**
     * A new panel in the layer (null: the source's) made by "Item - Add", at the source's
     * transform, equal to the source in every field: type, text, font colour, image, header,
     * frame, switches, object configuration and state machine. Null when it cannot be made.
     */
    Identifiable* cloneItem(Identifiable& source, Layer* layer,
                            const std::string& name) const override;
};

/// The object as an info panel item when its class is exactly InfoPanelARItem; else null.
InfoPanelARItem* AsInfoPanelARItem(Identifiable* object);

} // namespace Tarn::Studio::IntegrationUI
