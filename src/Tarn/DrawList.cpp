/*
 * Builds the canvas node on Node, passing its engine type.
 */
#include "Tarn/DrawList.h"

namespace Tarn {

DrawList::DrawList(Context& context) : Node(context, ENGINE_TYPE_DRAWLIST) {}

DrawList* DrawList::create(Context& context) {
    return new DrawList(context);
}

} // namespace Tarn
