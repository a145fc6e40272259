#pragma once

#include <cstdint>

namespace Tarn::Studio::IntegrationUI {

class TypeRegistry;

/**
 * Registers the fifteen built-in kinds in their fixed order (Project, Asset, Stage, StageGroup,
 * Layer, ModelItem, PointCloudItem, ImageItem, GeometryItem, POIItem, GraphNodeItem,
 * GraphEdgeItem, StreetViewItem, VectorMapItem, AnnotationItem), which gives them the bits
 * 0x1 to 0x4000. Run once, by the creation of the TypeRegistry instance.
 */
void RegisterBuiltInKinds(TypeRegistry& registry);

/// The bits of "GeometryItem", "POIItem", "GraphNodeItem" and "GraphEdgeItem", computed once.
std::uint32_t PlanItemTypeMask();
/// The bits of the twelve kinds placed in the scene (stages, layers and the item kinds).
std::uint32_t SceneItemTypeMask();

} // namespace Tarn::Studio::IntegrationUI
