#pragma once

#include <cstdint>
#include <string>

#include "Tarn/Studio/IntegrationUI/Document/ItemAssetable.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"

namespace Tarn {
class Model;
class Resource;
} // namespace Tarn

namespace Tarn::Studio::IntegrationUI {

/**
 * A 3-D model shown from a model asset. The asset keeps the loaded model resource; each item
 * shows it through a model node over an instance resource of its own, so any number of items
 * share one load. Pending bits: 0x40 cast shadows, 0x80 receive shadows, 0x100 the interactable
 * flag was edited (kept and saved, not acted on here).
 */
class ModelItem : public ItemAssetable {
public:
    static constexpr std::uint32_t kPendingCastShadows = 0x40;
    static constexpr std::uint32_t kPendingReceiveShadows = 0x80;
    static constexpr std::uint32_t kPendingInteractable = 0x100;

    ModelItem() { itemType = kItemTypeModel; }
    ~ModelItem() override;

    TARN_DOCUMENT_TYPE(ModelItem)
    TARN_DOCUMENT_KIND(ModelItem)

    TypeFactoryBase* typeFactory() const override;
    const char* kindName() const override { return "Model"; }
    /// Creates the item's scene node (pickable, takes input) when missing.
    void initialize() override;
    /**
     * On a change of the asset: drops the model when the asset cannot be shown; keeps it when
     * it already shows the asset's resource; else loads the file when needed (in the
     * background: the item asks again each frame until the model is there) and builds a new
     * model (cast and receive shadows are applied again). Then attaches the model and applies
     * the pending shadow switches to every renderable under it.
     */
    void update() override;
    bool isTransformable() const override { return true; }
    bool showsSelectionBox() const override { return true; }
    bool isDropPlaceable() const override { return true; }
    /// The model node's box; all zero without model.
    Box localBounds() const override;

    /// The model node, or null while nothing is shown.
    Model* GetModel() const { return mModel; }
    /// The asset resource the model shows (the model itself holds an instance of it).
    Resource* GetShownResource() const { return mShownResource; }

    /**
     * Drops the models of the project's model items that show the resource: instance
     * resources must go before the resource they were made from, which the asset is about to
     * release.
     */
    static void ReleaseModelsOf(Project* project, const Resource* resource);

    std::int32_t autoRotate = 0;
    bool isShadowCaster = true;
    bool isShadowReceiver = true;
    bool isInteractable = false;

private:
    void RebuildModel();
    void DestroyModel();

    Model* mModel = nullptr;            // owned, destroyed through its engine context
    Resource* mShownResource = nullptr; // the asset's; not owned
    bool mAwaitingModel = false;        // the asset's background load runs
};

class ModelItemTypeFactory final : public KindTypeFactory<ModelItemTypeFactory, ModelItem> {
public:
    static constexpr const char* kName = "ModelItem";

    /**
     * A copy of a model item in the layer (null: the source's own layer): made from the
     * source's asset (which must be valid and visible) and selected, named after the argument,
     * else the source, else the asset; it takes the source's local transform and its four
     * settings. Null, with nothing created, when there is no layer, the asset is gone or
     * hidden, or the layer refuses models.
     */
    Identifiable* cloneItem(Identifiable& source, Layer* layer,
                            const std::string& name) const override;
};

} // namespace Tarn::Studio::IntegrationUI
