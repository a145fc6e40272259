/*
 * Registers the document's built-in kinds, combines their type bits into masks for filtering, and
 * ties each class to its factory. The masks look kinds up by name in the shared TypeRegistry on
 * first use and keep the result, so the kinds must be registered there by then. Other libraries
 * extend the scene mask through AddSceneItemKind.
 */
#include "Tarn/Studio/IntegrationUI/Document/BuiltInKinds.h"

#include "Tarn/Studio/IntegrationUI/Document/AnnotationItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphEdgeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ImageItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/UnknownItem.h"

#include <initializer_list>
#include <string_view>

namespace Tarn::Studio::IntegrationUI {

// A new kind belongs at the end: inserted earlier, it would shift the bits of the kinds after it.
void RegisterBuiltInKinds(TypeRegistry& registry) {
    // The order fixes the bits; keep it.
    RegisterKind<ProjectTypeFactory>(registry);
    RegisterKind<AssetTypeFactory>(registry);
    RegisterKind<StageTypeFactory>(registry);
    RegisterKind<StageGroupTypeFactory>(registry);
    RegisterKind<LayerTypeFactory>(registry);
    RegisterKind<ModelItemTypeFactory>(registry);
    RegisterKind<ImageItemTypeFactory>(registry);
    RegisterKind<GeometryItemTypeFactory>(registry);
    RegisterKind<POIItemTypeFactory>(registry);
    RegisterKind<GraphNodeItemTypeFactory>(registry);
    RegisterKind<GraphEdgeItemTypeFactory>(registry);
    RegisterKind<AnnotationItemTypeFactory>(registry);
    RegisterKind<UnknownItemTypeFactory>(registry);
}

namespace {
// Joins the bits of the named kinds. If two names had the bits 0x20 and 0x80, the mask would be
// 0xA0. The names must be spelled as the registry knows them.
std::uint32_t MaskOf(std::initializer_list<std::string_view> names) {
    const TypeRegistry& registry = TypeRegistry::Instance();
    std::uint32_t mask = 0;
    for (std::string_view name : names) {
        mask |= registry.TypeBitOf(name);
    }
    return mask;
}
} // namespace

std::uint32_t PlanItemTypeMask() {
    // Computed once, at the first call, and safe against concurrent first calls as a
    // function-local static. Models, images and annotations are left out, although they belong to
    // the scene mask.
    static const std::uint32_t mask =
            MaskOf({"GeometryItem", "POIItem", "GraphNodeItem", "GraphEdgeItem"});
    return mask;
}

namespace {
/// The bits of the scene kinds other libraries register (AddSceneItemKind).
std::uint32_t& AddedSceneKinds() {
    // A function-local static is ready at the first call, so a library may add its kind even
    // during static initialization, whatever the order of the libraries.
    static std::uint32_t mask = 0;
    return mask;
}
} // namespace

// Project, Asset, StageGroup and UnknownItem are not part of this mask.
std::uint32_t SceneItemTypeMask() {
    static const std::uint32_t mask =
            MaskOf({"Stage", "Layer", "ModelItem", "ImageItem", "GeometryItem", "POIItem",
                    "GraphNodeItem", "GraphEdgeItem", "AnnotationItem"});
    // The added bits are joined outside the cached value, so a kind added after the first call
    // still counts from the next call on.
    return mask | AddedSceneKinds();
}

// The kind must already be registered under this name, because its bit is looked up right away.
// Adding the same kind twice changes nothing.
void AddSceneItemKind(std::string_view name) {
    AddedSceneKinds() |= TypeRegistry::Instance().TypeBitOf(name);
}

// Every kind answers the factory that RegisterBuiltInKinds kept for it.
TypeFactoryBase* Project::typeFactory() const { return ProjectTypeFactory::Get(); }
TypeFactoryBase* Asset::typeFactory() const { return AssetTypeFactory::Get(); }
TypeFactoryBase* Stage::typeFactory() const { return StageTypeFactory::Get(); }
TypeFactoryBase* StageGroup::typeFactory() const { return StageGroupTypeFactory::Get(); }
TypeFactoryBase* Layer::typeFactory() const { return LayerTypeFactory::Get(); }
TypeFactoryBase* ModelItem::typeFactory() const { return ModelItemTypeFactory::Get(); }
TypeFactoryBase* ImageItem::typeFactory() const { return ImageItemTypeFactory::Get(); }
TypeFactoryBase* GeometryItem::typeFactory() const { return GeometryItemTypeFactory::Get(); }
TypeFactoryBase* POIItem::typeFactory() const { return POIItemTypeFactory::Get(); }
TypeFactoryBase* GraphNodeItem::typeFactory() const { return GraphNodeItemTypeFactory::Get(); }
TypeFactoryBase* GraphEdgeItem::typeFactory() const { return GraphEdgeItemTypeFactory::Get(); }
TypeFactoryBase* AnnotationItem::typeFactory() const { return AnnotationItemTypeFactory::Get(); }

} // namespace Tarn::Studio::IntegrationUI
