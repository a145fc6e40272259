/*
 * Fills an edge's plain values from JSON, leaving its name and end nodes to the caller.
 */
#include "Tarn/Route/Router/Edge.h"

#include "Tarn/Route/Router/JsonFields.h"

namespace Router {

void Edge::read(const nlohmann::json& object) {
    ReadField(object, "linkType", linkType);
    ReadField(object, "width", length);
    ReadField(object, "weight", weight);
    ReadField(object, "weight_1", weight_1);
}

} // namespace Router
