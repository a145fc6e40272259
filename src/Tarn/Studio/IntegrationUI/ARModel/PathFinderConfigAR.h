#pragma once

#include "Tarn/Route/RoutePathConfig.h"
#include "Tarn/Studio/IntegrationUI/Document/Identifiable.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"

namespace Tarn::Studio::IntegrationUI {

class SerializerBase;

/**
 * A named set of path-finder options as a document object: how candidate edges are searched
 * around the start and end points, the step-back rules, and which layers of a stage act as
 * regions or line-of-sight obstacles. The project lists them in its AR appendix and names one as
 * the global configuration; the route preview feeds the selected one to the local route search.
 *
 * Its inspector sets bit 0x20 of `pending` on every edit; the route preview consumes that bit and
 * rebuilds its graph.
 */
class PathFinderConfigAR final : public Identifiable {
public:
    /// Set by the inspector on every edit of `data`.
    static constexpr std::uint32_t kPendingOptions = 0x20;

    /// The options of a new configuration: radius 10, step-back distance 0.5, everything else
    /// off, no layer rules.
    PathFinderConfigAR();

    TARN_DOCUMENT_TYPE(PathFinderConfigAR)
    TypeFactoryBase* typeFactory() const override;
    const char* kindName() const override { return "PathFinderConfigAR"; }

    /// A layer rule with both checks off.
    static Route::RoutePathConfig::Layer DefaultLayerRule();

    Route::RoutePathConfig data;
};

class PathFinderConfigARTypeFactory final
    : public KindTypeFactory<PathFinderConfigARTypeFactory, PathFinderConfigAR> {
public:
    static constexpr const char* kName = "PathFinderConfigAR";
};

/// Registers the kind and its project-file writer and reader (once); its inspector is registered
/// with the other configurations' (RegisterEditablesAR).
void RegisterPathFinderConfigAR();

/// The project-file writer of the configurations; registered on first use.
SerializerBase* SerializerForPathFinderConfig();

/**
 * Moves the layer rule at `source` in front of position target + offset as the list stood before
 * the move (one less when the source lay before the target). Indices outside the list change
 * nothing.
 */
void MoveLayerRule(std::vector<Route::RoutePathConfig::Layer>& layers, int source, int target,
                   int offset);

} // namespace Tarn::Studio::IntegrationUI
