#pragma once

#include <cstdint>
#include <vector>

#include <math/vec3.h>

#include "Tarn/Studio/IntegrationUI/Document/ItemNodable.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"

namespace Tarn::Studio::IntegrationUI {

/// Layer types: what a layer holds and which layer bit its scene node carries.
enum LayerType : std::int32_t {
    kLayerGeneral = 0,
    kLayerObject = 1,
    kLayerReference = 2,
    kLayerShape = 3,
    kLayerSymbol = 4,
    kLayerRoute = 5,
    kLayerArrow = 6,
    kLayerLabeling = 7,
};

/**
 * An ordered list of items within a stage. The items are owned by the project, not by the
 * layer. A new layer is General (type 0).
 */
class Layer : public ItemNodable {
public:
    /// The hint changed (an editor's request; the update does not consume it).
    static constexpr std::uint32_t kPendingHint = 0x40;

    Layer();

    TARN_DOCUMENT_TYPE(Layer)
    TARN_DOCUMENT_KIND(Layer)

    TypeFactoryBase* typeFactory() const override;
    const char* kindName() const override { return "Layer"; }
    /// Enabled, with a stage that is enabled in the hierarchy.
    bool isEnabledInHierarchy() const override;
    /// Own `kHidden`, no stage, or the stage's own `kHidden`.
    bool isHidden() const override;
    /// Its own state allows it, and its stage belongs to the document.
    bool isInDocument() const override;
    /// Creates the scene node when missing and applies the layer type to it.
    void initialize() override;
    /// Pending 0x10: records a content change and renumbers the items 0, 1, 2, ...
    void update() override;

    /**
     * Stores the type. With a node: types 0 to 7 set the layer bits (the top 8 bits of the
     * node's visibility mask) to 1 << type and keep the other bits; a negative type leaves the
     * mask; types above 7 are offered to the enabled expansions until one takes them.
     */
    static void ApplyLayerType(Layer* layer, std::int32_t type);
    /**
     * Whether the layer may hold an item of the kind: never a stage or a layer (kinds 0 and 1);
     * a General layer takes every other kind; the built-in kinds 2 to 11 follow the layer-type
     * table; kinds from 12 upwards are asked of the enabled expansions. False for null.
     */
    static bool AcceptsItemKind(const Layer* layer, std::int32_t kind);
    /**
     * Whether the layer takes an asset of the type: never Unknown; a General layer every other
     * type; textures, point clouds and vector maps on Reference layers, models on Object layers,
     * street views on Arrow layers; IBL and the types from audio upwards are asked of the
     * enabled expansions. False for null.
     */
    static bool AcceptsAssetType(const Layer* layer, std::int32_t type);
    /// True for a null item, else AcceptsItemKind with the item's kind.
    static bool AcceptsItemOf(const Layer* layer, const Item* item);
    /// True for a null asset, else AcceptsAssetType with the asset's type.
    static bool AcceptsAsset(const Layer* layer, const Asset* asset);
    /// Over a sample of about eight items (every (count / 8)-th from the first when there are
    /// eight or more): any of them can be focused.
    bool canFocus() const override;
    /// The mean centre of the sampled items that can be focused; zero when none.
    filament::math::double3 worldCenter() const override;
    filament::math::float3 worldCenterF() const override;
    static bool IsSemanticArea(const Layer* layer) { return (layer->usage & 1) != 0; }
    static void SetSemanticArea(Layer* layer, bool on) {
        layer->usage = on ? (layer->usage | 1u) : (layer->usage & ~1u);
    }

    std::int32_t layerType = kLayerGeneral;
    std::vector<Item*> items; // not owned
    filament::math::float3 color{0.0f};
    std::uint32_t usage = 0;
    std::int32_t hint = 0;
    Stage* stage = nullptr; // not owned

    /// The stage.
    Statable* VisitParent() const override;
};

/// A layer's colour packed as the canvas takes it (alpha 255, then blue, green, red).
std::uint32_t PackedLayerColor(const Layer* layer);

class LayerTypeFactory final : public KindTypeFactory<LayerTypeFactory, Layer> {
public:
    static constexpr const char* kName = "Layer";
};

} // namespace Tarn::Studio::IntegrationUI
