#pragma once

#include <cstdint>

namespace Tarn::Plan {
class Shape;
}

namespace Tarn::Studio::IntegrationUI {

/// The plan view's commit steps: what runs after a drawing or editing step has recorded its
/// geometry. Main thread only.
class PlanCommiter {
public:
    /**
     * Resets the shape being drawn and switches to the mode as one history step: when the shape
     * holds a vertex, "Shape - Cancel" (undo gives the shape back) and "Change Mode" are recorded
     * and run at once inside a batch (so they join the caller's open batch); otherwise the mode
     * is set directly and nothing is recorded.
     */
    static void clearShapeAndSetMode(Plan::Shape* shape, std::int32_t mode);
};

} // namespace Tarn::Studio::IntegrationUI
