#pragma once

#include <cstdint>
#include <typeindex>
#include <vector>

#include "Tarn/Studio/IntegrationUI/TransformEditor.h"

namespace Tarn::Studio::IntegrationUI {

class Identifiable;
class Project;
class Selection;

/**
 * What the multiple-selection inspectors of the AR items keep between frames: the selection
 * they saw last, the selected objects of their kind in selection order, and the transform
 * editor. `Collect` starts over (the caller then resets its shared records) whenever the
 * selection or its hash changed.
 */
struct ARMultipleEditState {
    /// True when the state was rebuilt: the selection differs from the one seen last.
    bool Collect(Project* project, std::type_index kind);
    /// Draws the transform section's editor (refreshed every frame).
    void RenderTransform();
    /// Sets the pending bits on every collected item.
    void Raise(std::uint32_t bits);
    /// The multiple-selection inspectors of the first item's appendices, over the project.
    void RenderAppendices(Project* project, bool flag);

    const Selection* selection = nullptr;   // not owned, only compared
    std::uint32_t selectionHash = 0;
    std::vector<Identifiable*> items;        // not owned
    TransformEditor transform;
};

} // namespace Tarn::Studio::IntegrationUI
