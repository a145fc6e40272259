#pragma once

#include <typeindex>

namespace Tarn::Studio::IntegrationUI {

class Identifiable;

/**
 * The operations a view-type editor window binds for the object list of one document type:
 * the order of the listed objects, the creation of a new object and the removal of one. `bind`
 * stores the type and the three operations; the creation and removal take this record as their
 * user data. Main thread only.
 */
struct TypedCallback {
    /// True when a is listed before b.
    using Order = bool (*)(const Identifiable* a, const Identifiable* b);
    /// Creates an object of the bound type (user data: the TypedCallback); null on failure.
    using Create = Identifiable* (*)(void* userData);
    /// Removes an object from the list (user data: the TypedCallback).
    using Remove = void (*)(Identifiable* object, void* userData);

    /// Binds the three operations for objects of the type.
    void bind(std::type_index bound);

    /// Immutable objects (state 0x100) first; within each group ascending id.
    static bool ListOrder(const Identifiable* a, const Identifiable* b);
    /**
     * A new object of the bound type in the current project, named with the type's registered
     * name, with a new id and a new random UUID; null without a project, a bound type or a
     * factory for it.
     */
    static Identifiable* CreateObject(void* userData);
    /// Sets the object's hidden bit through `setHidden`, which records and counts the change;
    /// an object already hidden is left alone.
    static void HideObject(Identifiable* object, void* userData);

    std::type_index type = typeid(void);
    Order order = nullptr;
    Create create = nullptr;
    Remove remove = nullptr;
};

} // namespace Tarn::Studio::IntegrationUI
