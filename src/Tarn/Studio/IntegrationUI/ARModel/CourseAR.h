#pragma once

#include <string>
#include <vector>

#include <math/vec3.h>
#include <math/vec4.h>

#include "Tarn/Studio/IntegrationUI/Document/ItemNodable.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"

namespace Tarn::Studio::IntegrationUI {

class GraphNodeItem;

/**
 * A walking route of the AR application (item type 102, only in Tour layers): route-graph nodes
 * in walking order, a display colour, a "Next Range" distance, the switches of the route
 * indicators along it, and the objects linked to it (model, video and audio items).
 *
 * `graphNodes` and `models` hold plain pointers; an entry counts only while the object is alive
 * and not hidden, and dead entries are kept in memory but never written. `models` is a set kept
 * in insertion order, so it is written in the order the links were made.
 */
class CourseAR final : public ItemNodable {
public:
    /// Pending bits of the course inspector: next range, colour, indicator switches.
    static constexpr std::uint32_t kPendingNextRange = 0x40;
    static constexpr std::uint32_t kPendingColor = 0x80;
    static constexpr std::uint32_t kPendingSwitches = 0x100;

    CourseAR();

    TARN_DOCUMENT_TYPE(CourseAR)
    TypeFactoryBase* typeFactory() const override;
    const char* kindName() const override { return "CourseAR"; }

    /// Creates the item node (pickable, takes input) when missing.
    void initialize() override;
    /**
     * While its node is active: the lifted polyline over its nodes in its colour (darker
     * outline; brighter and bolder when selected), larger end points, and its number (index in
     * the layer plus one) above the first node.
     */
    void drawOverlay(double time, SceneVisitor& visitor) override;

    /// The mean world position of the live nodes; the origin without any.
    filament::math::double3 worldPosition() const override;
    filament::math::float3 worldPositionF() const override;
    filament::math::double3 worldCenter() const override { return worldPosition(); }
    filament::math::float3 worldCenterF() const override { return worldPositionF(); }
    /**
     * The ground box (y of the nodes ignored) of every node position, widened by 0.05 on x and
     * z, around the lifted drawing height. All zero without nodes.
     */
    Box localBounds() const override;
    /// Taps only: the lifted line between consecutive live nodes within 4 pixels.
    bool pickTest(PickContext& context, const filament::math::mat4* volume,
                  float* distance) override;
    /// The lifted line between consecutive live nodes within 4 pixels, whatever the mode.
    bool hitTest(const ScreenProjectionState& pick, int mode) override;
    /**
     * Whether the pointer of the ray lies within 4 pixels of the lifted line between two
     * consecutive live nodes (dead ones skipped); the first hit writes its pixel distance.
     */
    bool hitsLine(const PickRay& ray, double* distance) const;

    /// At least one node is set and visible.
    bool hasContent() const;
    /// The height the course is drawn at above its nodes: 0.25 m steps by its index in the
    /// layer, repeating every four courses.
    double lift() const;

    /// Whether the object is linked to the course.
    bool hasModel(const Identifiable* object) const;
    /// Links the object (when not linked) or unlinks it (when linked); true when now linked.
    bool toggleModel(Identifiable* object);
    /// Links the object unless it is linked already.
    void addModel(Identifiable* object);

    std::vector<GraphNodeItem*> graphNodes; // not owned
    std::vector<Identifiable*> models;      // not owned, no duplicates
    float nextRange = 5.0f;
    filament::math::float4 color{1.0f, 1.0f, 1.0f, 1.0f};
    bool activeIndoor = true;
    bool activeNextStep = false;
    bool activeTurnSpot = false;
    bool activeGround = false;
    /// The inspector's place in `models` (not stored).
    std::size_t modelsCursor = 0;
};

class CourseARTypeFactory final : public KindTypeFactory<CourseARTypeFactory, CourseAR> {
public:
    static constexpr const char* kName = "CourseAR";
};

/// The object as a course when its class is exactly CourseAR; else null.
CourseAR* AsCourseAR(Identifiable* object);

/// Whether the object is alive and not hidden (the test every course entry passes to count).
bool IsLiveEntry(const Identifiable* object);

} // namespace Tarn::Studio::IntegrationUI
