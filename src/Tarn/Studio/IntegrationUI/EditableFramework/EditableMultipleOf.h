#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableMultipleBase.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * The common steps of the multi-selection inspector of kind T. It keeps the selected objects of
 * its kind, in selection order, and rebuilds that list (and resets the fields it shows through
 * `resetShown`) in the first frame after the project or its selection changed. The list holds
 * raw pointers, valid while the selection stays the same: the selection's hash moves whenever
 * an object leaves it, also when it is destroyed. As a project loaded later can sit at the
 * address of the one drawn last with a selection of the same hash, every frame also checks that
 * the listed objects are still selected.
 *
 * A derived inspector's `render` calls `begin` (list, then the header "Kind (count)", whose open
 * state is not used), draws its sections writing to `items`, then `end` (the appendix
 * inspectors of the first item).
 */
template <class T> class EditableMultipleOf : public EditableMultipleBase {
public:
    Project* project = nullptr; ///< the project drawn last, not owned
    std::uint32_t selectionStamp = 0;
    std::vector<T*> items; ///< not owned

protected:
    /// The fields shown go back to their neutral values.
    virtual void resetShown() = 0;

    /// The project, or null when the object is none (then nothing more is drawn).
    Project* begin(TypeBase* object, const char* kindName) {
        auto* current = dynamic_cast<Project*>(object);
        if (current == nullptr) return nullptr;
        const std::uint32_t stamp = current->selection.hash;
        if (current != project || stamp != selectionStamp || !stillSelected(*current)) {
            project = current;
            selectionStamp = stamp;
            resetShown();
            items.clear();
            for (Identifiable* selected : current->selection.selected) {
                if (T* item = dynamic_cast<T*>(selected)) items.push_back(item);
            }
        }
        char title[128];
        std::snprintf(title, sizeof title, "%s (%d)", kindName, int(items.size()));
        CollapsingHeaderLocalized(title, true);
        return current;
    }

    bool stillSelected(const Project& current) const {
        for (T* item : items) {
            Identifiable* object = item;
            if (!current.selection.selected.contains(object) || dynamic_cast<T*>(object) != item) {
                return false;
            }
        }
        return true;
    }

    void end(Project* current, bool flag) {
        if (!items.empty()) RenderAppendicesMultiple(items.front(), current, flag);
    }
};

} // namespace Tarn::Studio::IntegrationUI
