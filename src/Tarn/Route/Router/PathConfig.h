#pragma once

#include <nlohmann/json_fwd.hpp>

namespace Router {

/// The path-search options of one area. A new config has every flag off, a step-back distance of
/// 0.5 and a search radius of 32; read() gives a missing flag true and a missing distance 0.
struct PathConfig {
    bool checkRegion = false;          ///< candidates must share the query point's regions
    bool checkLOS = false;             ///< obstacles block the sight to a candidate
    bool use4DirectionSearch = false;  ///< seek candidates along the four cardinal directions
    bool startPointInObject = false;   ///< pull a start inside an obstacle out of it
    bool endPointInObject = false;     ///< pull an end inside an obstacle out of it
    bool searchAroundStart = false;    ///< several candidates around the start, not the nearest
    bool searchAroundEnd = false;      ///< several candidates around the end, not the nearest
    bool stepBackOnTransition = false; ///< stop short of a change of area
    float stepBackDist = 0.5f;
    float pathSearchRadius = 32.0f;

    /// Reads the keys of a JSON object; throws the JSON library's error on a wrong type.
    void read(const nlohmann::json& object);
};

} // namespace Router
