#pragma once

#include <memory>

#include <nlohmann/json_fwd.hpp>

#include "Tarn/Studio/IntegrationUI/Document/Appendix.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetReference.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"
#include "Tarn/Studio/IntegrationUI/Document/ObjectReference.h"

namespace Tarn {
class IBL;
class Model;
class Resource;
} // namespace Tarn

namespace Tarn::Studio::IntegrationUI {

class IndicatorConfigAR;
class PathFinderConfigAR;
class Stage;
class POIConfigAR;

/**
 * The AR data of a stage: configurations that override the project's global ones for this
 * stage (unset: use the global one), and the stage's base-map model, image-based light and
 * height field assets. Attached to every stage by the AR expansion.
 *
 * Its update keeps the stage's scene in step: it shows the base-map model under the stage node and
 * makes the light the scene's image-based light while the stage is shown; a changed asset is
 * loaded once (an asset already loaded is not loaded again) and a file that cannot be loaded
 * leaves no node or light and marks the asset (state 0x20000).

 */
class AppendixARStage final : public Appendix {
public:
    AppendixARStage();
    ~AppendixARStage() override;

    TARN_DOCUMENT_TYPE(AppendixARStage)
    TypeFactoryBase* typeFactory() const override;
    /// The scene synchronisation (main thread, once per frame through the stage).
    void update() override;
    /// While a map or a light asset is set (it may load, change or go), or the map node still
    /// waits for its first refresh.
    bool watchesOthers() const override;

    /// The base-map model node, or null while none is shown.
    Model* MapNode() const { return mMapNode; }
    /// The stage's image-based light, or null.
    IBL* LightObject() const { return mIblObject; }
    /**
     * Lets go of the node or light made from a resource an asset is about to give back; they
     * are rebuilt at a later update from what the asset then holds. For every stage appendix of
     * the project (an asset's resource release listener).
     */
    static void ReleaseResourceOf(Project* project, const Resource* resource);

    ObjectReference<IndicatorConfigAR> indicatorConfig;
    ObjectReference<PathFinderConfigAR> pathFinderConfig;
    ObjectReference<POIConfigAR> poiConfig;
    AssetReference map; ///< an asset of kind Model (3)
    AssetReference ibl; ///< an asset of kind IBL (2)
    AssetReference hf;  ///< an asset of kind Height Field (10)
    bool mapActive = true;

private:
    void DestroyMapNode();
    void DestroyLight();
    void SyncMap();
    void SyncLight();

    Model* mMapNode = nullptr;        // owned, destroyed through its engine context
    Resource* mMapResource = nullptr; // the map asset's resource the node shows; not owned
    IBL* mIblObject = nullptr;        // owned, destroyed through its engine context
    bool mFlagRefresh = false;
};

class AppendixARStageTypeFactory final
    : public KindTypeFactory<AppendixARStageTypeFactory, AppendixARStage> {
public:
    static constexpr const char* kName = "AppendixARStage";
};

/**
 * The path-finder configuration a stage's route graph is built with: the stage's own when its
 * AR appendix names a valid one, else the project's global one; null when neither exists.
 */
PathFinderConfigAR* EffectivePathFinderConfig(const Stage* stage);

/// Points an asset reference at the asset; false (nothing changed) when it already points there.
bool AssignAsset(AssetReference& reference, Asset* asset);

} // namespace Tarn::Studio::IntegrationUI
