#pragma once

#include <cmath>

#include "Tarn/Core/Feature.h"

namespace Tarn::Testing {

/// The area of a polygons feature in the plan (x, -z): outer rings add, holes subtract.
inline double PlanArea(const Impl::FeatureD& f) {
    double total = 0.0;
    for (const Impl::FeatureSegment& s : f.segments) {
        double twice = 0.0;
        for (int32_t i = 0; i < s.count; ++i) {
            const auto& a = f.vertices[s.offset + i];
            const auto& b = f.vertices[s.offset + (i + 1) % s.count];
            twice += a.x * -b.z - b.x * -a.z;
        }
        total += (s.parent == -1 ? 1.0 : -1.0) * std::abs(twice) / 2.0;
    }
    return total;
}

} // namespace Tarn::Testing
