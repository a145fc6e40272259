/*
 * Keeps a stage's base-map node and image-based light in step with the assets its references name.
 * Each update polls the references and syncs only those that report a change: the asset is loaded
 * if it has no resource, and the node or light is rebuilt when it was made from a different
 * resource. The results are then attached to the stage node and the scene while the stage is
 * visible. Control also comes from the asset side: when a resource is about to go, whatever was
 * made from it is torn down and the reference flagged, so that a later update syncs again.
 */
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARStage.h"

#include <nlohmann/json.hpp>

#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARProject.h"
#include "Tarn/Studio/IntegrationUI/ARModel/IndicatorConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/PathFinderConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/POIConfigAR.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/IBL.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Resource/Model.h"
#include "Tarn/Resource/Resource.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"

namespace Tarn::Studio::IntegrationUI {

AppendixARStage::AppendixARStage() { state |= kAlwaysDrawOverlay; }

AppendixARStage::~AppendixARStage() {
    DestroyMapNode();
    DestroyLight();
}

namespace {

/// Set, alive, valid, and visible and editable.
bool IsUsable(AssetReference& reference) {
    // The validity test comes first, so the asset is dereferenced only through a valid reference.
    return reference.isValid() && reference.asset->IsUsable();
}

Context* EngineContextOf(const Statable& object) {
    return object.GetOwner() != nullptr ? object.GetOwner()->context : nullptr;
}

Scene* SceneOf(const Statable& object) {
    return object.GetOwner() != nullptr ? object.GetOwner()->scene : nullptr;
}

} // namespace

void AppendixARStage::DestroyMapNode() {
    if (mMapNode != nullptr) {
        // The node leaves its parent before it is destroyed, and the pointer is nulled so that a
        // repeated call skips this block.
        mMapNode->setParent(nullptr);
        mMapNode->destroy(); // the model releases its instance resource
        mMapNode = nullptr;
    }
    // Only forgotten, not released: this is the asset's own resource, kept here for comparison.
    mMapResource = nullptr;
}

void AppendixARStage::DestroyLight() {
    if (mIblObject == nullptr) {
        return;
    }
    // The scene's light is cleared only if it is this stage's; a light set by another stage stays
    // in place.
    if (Scene* scene = SceneOf(*this); scene != nullptr && scene->getIBL() == mIblObject) {
        scene->setIBL(nullptr);
    }
    mIblObject->destroy();
    mIblObject = nullptr;
}

void AppendixARStage::SyncMap() {
    if (!IsUsable(map)) {
        DestroyMapNode();
        return;
    }
    Asset* asset = map.asset;
    Context* context = EngineContextOf(*this);
    if (asset->resource == nullptr) {
        // A node built from the resource the asset no longer has goes before the load, so a failed
        // load below leaves no node.
        DestroyMapNode();
        asset->LoadResource(context);
    }
    if (asset->resource == nullptr) {
        asset->SetStateBit(false);
        return;
    }
    // Same resource as the one the node was built from: the node is kept. A reload that gives the
    // asset a new resource fails this test and leads to a rebuild.
    if (mMapNode != nullptr && mMapResource == asset->resource) {
        return;
    }
    DestroyMapNode();
    Resource* instance = nullptr;
    // The node gets an instance of its own, so exactly one must come back. Otherwise the stage
    // stays without a map node.
    if (context == nullptr || asset->resource->createInstances(&instance, 1) != 1) {
        return;
    }
    mMapNode = Model::create(*context, instance);
    if (mMapNode == nullptr) {
        Logger::Instance().Log(LogLevel::Warning, "AppendixARStage::update() -> not a model : {}",
                               asset->path.string());
        // No model took over the instance, so it has to be given back here.
        context->releaseResource(instance);
        return;
    }
    // Remembers the asset's resource, not the instance, because the checks here and in
    // ReleaseResourceOf compare against what the asset holds.
    mMapResource = asset->resource;
    mMapNode->refresh();
    // Makes update() apply mapActive to the new node and mark the stage data changed, within the
    // same call.
    mFlagRefresh = true;
}

void AppendixARStage::SyncLight() {
    if (!IsUsable(ibl)) {
        DestroyLight();
        return;
    }
    Asset* asset = ibl.asset;
    Context* context = EngineContextOf(*this);
    if (asset->resource == nullptr) {
        asset->LoadResource(context);
    }
    if (asset->resource == nullptr) {
        asset->SetStateBit(false);
        return;
    }
    // The light already shows this texture, so it is kept.
    if (mIblObject != nullptr && mIblObject->getResource() == asset->resource) {
        return;
    }
    DestroyLight();
    // A resource of another kind leaves the stage without a light, the old one being gone already.
    if (context != nullptr && asset->resource->getKind() == ResourceKind::TEXTURE) {
        // The light borrows the asset's texture: the asset releases it.
        mIblObject = new IBL(*context);
        mIblObject->addFlags(IBL::FLAG_SHARED_RESOURCE);
        mIblObject->setResource(asset->resource);
    }
}

void AppendixARStage::ReleaseResourceOf(Project* project, const Resource* resource) {
    const ObjectTypeIndex::ObjectList* appendices =
            project != nullptr ? project->changes.Objects(typeid(AppendixARStage)) : nullptr;
    if (appendices == nullptr || resource == nullptr) {
        return;
    }
    for (Statable* object : *appendices) {
        // Dead objects can still be in the list, so they are passed over before the cast.
        if (!ReferenceInfo::IsAlive(object)) continue;
        auto* appendix = static_cast<AppendixARStage*>(object);
        if (appendix->mMapNode != nullptr && appendix->mMapResource == resource) {
            appendix->DestroyMapNode();
            // The reference still names the same asset, so the forced refresh is what asks a later
            // update to sync again; the visit request goes with it.
            appendix->map.flags |= AssetReference::kRefreshForced;
            appendix->RequestVisit();
        }
        if (appendix->mIblObject != nullptr && appendix->mIblObject->getResource() == resource) {
            appendix->DestroyLight();
            appendix->ibl.flags |= AssetReference::kRefreshForced;
            appendix->RequestVisit();
        }
    }
}

bool AppendixARStage::watchesOthers() const {
    // Tests the records and not IsUsable, so an asset that is unusable for now is still watched as
    // long as its reference holds a record.
    return map.record != nullptr || ibl.record != nullptr || mFlagRefresh;
}

void AppendixARStage::update() {
    Identifiable* host = GetHost();
    Stage* stage = host != nullptr ? host->asStage() : nullptr;
    ItemNode* stageNode = stage != nullptr ? stage->node() : nullptr;
    if (stageNode == nullptr) {
        return;
    }
    if (map.pollChanged()) {
        SyncMap();
    }
    // Must follow the map sync, which sets the flag when it builds a node. Without a node the flag
    // stays set and waits for one.
    if (mFlagRefresh && mMapNode != nullptr) {
        mMapNode->setActive(mapActive);
        mMapNode->addFlags(Model::FLAG_TRANSFORM_CHANGED);
        mFlagRefresh = false;
        MarkChanged();
    }
    if (ibl.pollChanged()) {
        SyncLight();
    }
    if (stage->isVisible()) {
        if (mMapNode != nullptr && mMapNode->getParent() != stageNode) {
            mMapNode->setParent(stageNode);
        }
        if (Scene* scene = SceneOf(*this); scene != nullptr && mIblObject != nullptr) {
            // Set on every update while the stage is visible, not just after a change, so the
            // stage takes the scene's light back if something else replaced it.
            scene->setIBL(mIblObject);
        }
    } else if (mMapNode != nullptr) {
        // A hidden stage only detaches its map. The node stays alive and is attached again when
        // the stage is shown, without a rebuild.
        mMapNode->setParent(nullptr);
    }
}

TypeFactoryBase* AppendixARStage::typeFactory() const { return AppendixARStageTypeFactory::Get(); }

PathFinderConfigAR* EffectivePathFinderConfig(const Stage* stage) {
    if (stage == nullptr) return nullptr;
    const auto* own =
            static_cast<const AppendixARStage*>(stage->GetAppendix(typeid(AppendixARStage)));
    // An own reference that is set but no longer valid falls through to the project's
    // configuration, like an unset one.
    if (own != nullptr && own->pathFinderConfig.isValid()) return own->pathFinderConfig.target;
    const AppendixARProject* project = AppendixARProject::Of(stage->GetOwner());
    return project != nullptr ? project->GlobalPathFinderConfig() : nullptr;
}

bool AssignAsset(AssetReference& reference, Asset* asset) {
    // Null is compared like any other pointer, so clearing a reference whose asset is already null
    // returns false.
    if (reference.asset == asset) {
        return false;
    }
    reference.Set(asset);
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
