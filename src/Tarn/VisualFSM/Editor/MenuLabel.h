#pragma once

namespace Tarn::VisualFSM {

/// A widget label "localized text###id" (with the index appended to the id when it is 0 or
/// more), in a rotating scratch buffer.
const char* MenuLabel(const char* key, const char* id, int index = -1);

/// The thin separator of the editor's menus and pickers: disabled-text colour at alpha 0.1, one
/// pixel high, 8 pixels short of the available width, 4 pixels of padding.
void SeparatorStrip();

} // namespace Tarn::VisualFSM
