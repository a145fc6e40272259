/*
 * Fills a node from JSON; an absent key keeps its value, and name and edges stay untouched.
 */
#include "Tarn/Route/Router/Node.h"

#include "Tarn/Route/Router/JsonFields.h"

namespace Router {

void Node::read(const nlohmann::json& object) {
    if (auto it = object.find("pos"); it != object.end()) pos = ReadPoint(*it);
    ReadField(object, "nodeType", nodeType);
    ReadField(object, "weight", weight);
}

} // namespace Router
