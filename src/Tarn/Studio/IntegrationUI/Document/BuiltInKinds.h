#pragma once

#include <cstdint>
#include <string_view>

namespace Tarn::Studio::IntegrationUI {

class TypeRegistry;

/**
 * Registers the built-in kinds in their fixed order (Project, Asset, Stage, StageGroup, Layer,
 * ModelItem, ImageItem, GeometryItem, POIItem, GraphNodeItem, GraphEdgeItem, AnnotationItem,
 * UnknownItem), which gives them the bits 0x1 to 0x1000. Run once, by the creation of the
 * TypeRegistry instance. Kinds of other libraries (the survey items, the AR items) register
 * after them and take the next bits.
 */
void RegisterBuiltInKinds(TypeRegistry& registry);

/// The bits of "GeometryItem", "POIItem", "GraphNodeItem" and "GraphEdgeItem", computed once.
std::uint32_t PlanItemTypeMask();
/// The bits of the kinds placed in the scene: stages, layers, the built-in item kinds and those
/// added by AddSceneItemKind.
std::uint32_t SceneItemTypeMask();
/// Adds the registered kind of that name (nothing for an unknown name) to SceneItemTypeMask.
void AddSceneItemKind(std::string_view name);

} // namespace Tarn::Studio::IntegrationUI
