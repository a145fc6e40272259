#pragma once

#include "Tarn/Node.h"

namespace Tarn {

class Context;

/**
 * The immediate-style canvas node (engine type 31): primitives drawn into it become the
 * entities of its content. The context keeps one global canvas and each scene holder one.
 *
 * This is the part the engine core needs: creation through the factory, the engine type and a
 * node that contributes no content until the canvas code draws into it.
 */
class DrawList : public Node {
public:
    /// A new canvas of the context (an engine object, ended through Context::destroy).
    static DrawList* create(Context& context);

protected:
    explicit DrawList(Context& context);
};

} // namespace Tarn
