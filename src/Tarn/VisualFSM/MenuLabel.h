#pragma once

namespace Tarn::VisualFSM {

/// A widget label "localized text###id" (with the index appended to the id when it is 0 or
/// more), in a rotating scratch buffer.
const char* MenuLabel(const char* key, const char* id, int index = -1);

} // namespace Tarn::VisualFSM
