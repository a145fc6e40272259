#pragma once

#include "Tarn/Studio/IntegrationUI/EditableFramework/Registerable.h"

namespace Tarn::Studio::IntegrationUI {

class Identifiable;
class TypeBase;

/**
 * A single-object inspector: draws and edits one object of its kind each frame it is called
 * (inside the inspector window, main thread). One instance per kind lives in the
 * EditableRegistry from static initialisation until the process ends; it is never destroyed.
 * The base draws nothing.
 */
class EditableBase : public Registerable<EditableBase> {
public:
    virtual void render(TypeBase* object, bool flag) {}

    /**
     * Draws the single-object inspector registered for the object's kind with the flag (main
     * thread, inside the editor frame); false when the object is null or its kind has no factory
     * or no inspector.
     */
    static bool RenderInspector(TypeBase* object, bool flag);

    /// Draws the object's appendices in list order with their kinds' inspectors (flag false);
    /// an appendix whose kind has none is skipped.
    static void RenderAppendices(Identifiable* object);

protected:
    ~EditableBase() = default;
};

} // namespace Tarn::Studio::IntegrationUI
