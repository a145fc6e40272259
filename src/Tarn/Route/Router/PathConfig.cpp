/*
 * Sets each search option from JSON. An absent key overwrites the current value instead of keeping
 * it: reading an empty object turns the flags on and sets both distances to 0, whatever the config
 * held before.
 */
#include "Tarn/Route/Router/PathConfig.h"

#include <nlohmann/json.hpp>

namespace Router {

void PathConfig::read(const nlohmann::json& object) {
    checkRegion = object.value("checkRegion", true);
    checkLOS = object.value("checkLOS", true);
    use4DirectionSearch = object.value("use4DirectionSearch", true);
    startPointInObject = object.value("startPointInObject", true);
    endPointInObject = object.value("endPointInObject", true);
    searchAroundStart = object.value("searchAroundStart", true);
    searchAroundEnd = object.value("searchAroundEnd", true);
    stepBackOnTransition = object.value("stepBackOnTransition", true);
    stepBackDist = object.value("stepBackDist", 0.0f);
    pathSearchRadius = object.value("pathSearchRadius", 0.0f);
}

} // namespace Router
