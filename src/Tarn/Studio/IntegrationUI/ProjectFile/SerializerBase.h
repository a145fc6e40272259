#pragma once

#include <typeindex>

namespace Tarn::Studio::IntegrationUI {

namespace Json {
class RecordWriter;
}

/**
 * The writer of one kind into one JSON flavour and file format (0 the project file, 7946
 * GeoJSON). Instances are stateless single objects kept by the SerializerRegistry; they hold
 * nothing but their virtual table, so a kind's writer may also be made on the stack and called
 * directly. Instances are never destroyed through this base.
 */
class SerializerBase {
public:
    /**
     * Writes the object (of the writer's kind; a looked-up writer gets the object whose dynamic
     * type it was found by) into the JSON value, a pointer to the writer's JSON flavour. The
     * options reach every nested writer unchanged. False for a null object or value, or when
     * the value could not be built; the base always answers false.
     */
    virtual bool serialize(void* object, void* value, void* options) const { return false; }
    /**
     * Writes the object as one value of `out` (an object record; through the writer's JSON tree
     * when its kind writes none), straight into a streamed document's text. False for a null
     * object; the base always answers false.
     */
    virtual bool serializeRecord(void* object, Json::RecordWriter& out, void* options) const {
        return false;
    }
    /// The registered writer of another kind with this writer's flavour; null when none.
    virtual SerializerBase* lookup(std::type_index kind, int version, int format) const {
        return nullptr;
    }
    /// The registered writer of this writer's own kind and flavour; null when none.
    virtual SerializerBase* lookupVersion(int version, int format) const { return nullptr; }

protected:
    SerializerBase() = default;
    ~SerializerBase() = default;
};

} // namespace Tarn::Studio::IntegrationUI
