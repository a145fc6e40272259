#pragma once

#include <optional>
#include <vector>

#include <math/vec3.h>

#include "Tarn/Core/UUID.h"
#include "Tarn/Studio/IntegrationUI/Document/Appendix.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetReference.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemReference.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"

namespace Tarn::Studio::IntegrationUI {

class CourseAR;
class Layer;

/// The layer type of tours, whose layers hold courses.
inline constexpr int kLayerTypeTour = 100;

/**
 * The tour of a Tour layer: its courses in tour order, the stage it leads to, a preview image
 * and a shape used as its custom trigger range.
 *
 * The courses are written with the tour and read back by UUID: they are items of the tour's
 * layer, read after the tour, so the tour keeps the read UUIDs until it first looks at its
 * courses (its update, or writing it) and then takes the layer's courses of those UUIDs.
 */
class TourAR final : public Appendix {
public:
    /// Pending bit set when the reference point moved.
    static constexpr std::uint32_t kPendingReferencePoint = 0x40;

    TARN_DOCUMENT_TYPE(TourAR)
    TypeFactoryBase* typeFactory() const override;

    /// Resolves the courses read from the file, and drops the stage and custom range when
    /// their objects are gone.
    void update() override;
    /// While courses wait to be resolved or a stage or custom range is set.
    bool watchesOthers() const override;

    /// The tour's layer (its host), or null.
    Layer* layer() const;
    /// The course list, first resolving the courses read from the file.
    std::vector<ItemReference>& Courses();
    /// Appends the course unless the list holds it.
    void appendCourse(CourseAR* course);
    /// Courses read from the file that are not resolved yet.
    std::vector<UUID>& PendingCourses() { return mPendingCourses; }

    /**
     * The world position of the first live node of the first course of the layer that has one
     * (courses in layer order); stored, with pending bit 0x40, when it moved. None without.
     */
    std::optional<filament::math::double3> referencePoint();

    AssetReference preview;
    ItemReference stage;
    ItemReference customRange;
    filament::math::double3 cachedReferencePoint{0.0};

private:
    void ResolvePendingCourses();

    std::vector<ItemReference> mCourses;
    std::vector<UUID> mPendingCourses;
};

class TourARTypeFactory final : public KindTypeFactory<TourARTypeFactory, TourAR> {
public:
    static constexpr const char* kName = "TourAR";
};

/// The tour appendix of the item's layer (of the layer itself for a layer), or null.
TourAR* FindTourOfItem(Identifiable* item);

/// Registers the course and tour kinds with their writers and readers (once).
void RegisterCoursesAndTours();

} // namespace Tarn::Studio::IntegrationUI
