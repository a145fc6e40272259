#pragma once

#include <typeindex>

namespace Tarn::Studio::IntegrationUI {

class Provider;

/**
 * The reader of one kind from one JSON flavour and file format, for one kind of reading
 * context (the Provider of a load). Stateless single objects kept by the DeserializerRegistry,
 * or made on the stack; never destroyed through this base.
 */
class DeserializerBase {
public:
    /**
     * Reads the JSON value (a pointer to the reader's flavour) into an existing object of the
     * reader's kind. False for a null object or value, and when the value is malformed (a
     * required key missing, a value of the wrong JSON type, a reference naming an object of
     * another kind): the read stops at the first such fault, which is logged and recorded in
     * the provider (Provider::Failed). The base always answers false.
     */
    virtual bool deserialize(void* object, const void* value, Provider* provider,
                             void* options) const {
        return false;
    }
    /// The registered reader of another kind with this reader's flavour and context type.
    virtual DeserializerBase* lookup(std::type_index kind, int version, int format) const {
        return nullptr;
    }
    /// The registered reader of this reader's own kind; null when none.
    virtual DeserializerBase* lookupVersion(int version, int format) const { return nullptr; }

protected:
    DeserializerBase() = default;
    ~DeserializerBase() = default;
};

} // namespace Tarn::Studio::IntegrationUI
