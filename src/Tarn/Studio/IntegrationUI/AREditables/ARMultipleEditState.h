#pragma once

#include <cstdint>
#include <typeindex>
#include <vector>

#include "Tarn/Studio/IntegrationUI/AREditables/ARConfigEditors.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/TransformEditor.h"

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
    /// The "<kind> (<count>)" header over the collected items (drawn whether open or not).
    void RenderTitle(const char* kindName) const;
    /// Draws the transform section's editor (refreshed every frame).
    void RenderTransform();
    /**
     * The "Transform" section: the transform editor, then (with `autoRotate`) the shared
     * "Auto Rotate" combo with its "*" row. Returns the mode chosen this frame (0 to 3) for the
     * caller to store into every item, else -1.
     */
    std::int32_t RenderTransformSection(std::int32_t* autoRotate);
    /// RenderTransformSection with the shared "Auto Rotate" combo, the chosen mode stored into
    /// every collected item (all of the class Item).
    template <class Item> void RenderTransformSectionOf(std::int32_t& autoRotate) {
        const std::int32_t mode = RenderTransformSection(&autoRotate);
        if (mode < 0) return;
        for (Identifiable* item : items) static_cast<Item*>(item)->autoRotate = mode;
    }
    /// The "Audio" section: the shared audio rows over the collected items
    /// (RenderAudioConfigEditableMultiple); a used row raises `pending` on every item.
    void RenderAudioSection(AudioConfigAR& shared, DisabledRows disabled, std::uint32_t pending);
    /// The shared object configuration's rows over the collected items
    /// (RenderObjectConfigEditableMultiple); a used row raises `pending` on every item. Whether
    /// a row was used.
    bool RenderObjectConfigRows(ObjectConfigAR& shared, std::uint32_t pending);
    /// Sets the pending bits on every collected item.
    void Raise(std::uint32_t bits);
    /// The multiple-selection inspectors of the first item's appendices, over the project.
    void RenderAppendices(Project* project, bool flag);

    const Selection* selection = nullptr; // not owned, only compared
    std::uint32_t selectionHash = 0;
    std::vector<Identifiable*> items; // not owned
    TransformEditor transform;
};

} // namespace Tarn::Studio::IntegrationUI
