#pragma once

#include <string>
#include <vector>

namespace Tarn::Route {

/// The path-finder options as the editor holds them.
struct RoutePathConfig {
    /// A layer whose outlines become regions and/or obstacles.
    struct Layer {
        std::string name;
        bool checkRegion = false;
        bool checkLOS = true;
    };

    bool searchAroundStart = false;
    bool searchAroundEnd = false;
    float pathSearchRadius = 32.0f;
    bool startPointInObject = false;
    bool endPointInObject = false;
    bool stepBackOnTransition = false;
    float stepBackDistance = 0.5f;
    bool use4DirectionSearch = false;
    std::vector<Layer> layers;
};

} // namespace Tarn::Route
