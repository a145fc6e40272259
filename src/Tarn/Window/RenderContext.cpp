/*
 * Prints the current phase, window and node as text for diagnosis.
 */
#include "Tarn/Window/RenderContext.h"

#include "Tarn/Window/Window.h"
#include "Tarn/Window/WindowNode.h"

#include <ostream>

namespace Tarn {

void RenderContext::dump(std::ostream& out) const {
    const char* name = FramePhaseName(mPhase);
    // The name is null for a phase above 16, and streaming a null string is undefined.
    out << "Current RenderContext: "
        << "    - Phase : " << (name ? name : "") << '\n';
    out << "    - Window: " << static_cast<const void*>(mWindow) << "("
        << (mWindow ? mWindow->getId() : -1) << ")" << '\n';
    // The signed cast lets -1 print as such when there is no node.
    out << "    - Wnode : " << static_cast<const void*>(mNode) << "("
        << (mNode ? std::int64_t(mNode->getId()) : -1) << ")" << '\n';
}

} // namespace Tarn
