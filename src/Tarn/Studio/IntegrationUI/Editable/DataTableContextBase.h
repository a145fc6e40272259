#pragma once

#include "Tarn/Studio/IntegrationUI/EditableFramework/Registerable.h"

namespace Tarn::Studio::IntegrationUI {

class TypeBase;

/// The table window's view of one kind: draws the project's objects of the kind as a table and
/// forgets its cached rows on reset. Registered like EditableBase; the base does nothing.
class DataTableContextBase : public Registerable<DataTableContextBase> {
public:
    virtual void render(TypeBase* project) {}
    virtual void reset() {}

protected:
    ~DataTableContextBase() = default;
};

} // namespace Tarn::Studio::IntegrationUI
