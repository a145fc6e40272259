#pragma once

#include <cstdint>
#include <string>
#include <typeindex>

namespace Tarn::Studio::IntegrationUI {

class Appendix;
class DataTableContextBase;
class DeserializerBase;
class EditableBase;
class EditableMultipleBase;
class Identifiable;
class Layer;
class SerializerBase;
class TypeBase;

/**
 * The factory of one document kind: its type identity, registered name, kind bit, a bare new
 * object, copies, and the inspector, table and file-format objects registered for the kind.
 *
 * Factories hold no data; one instance per kind lives until the process ends. The base answers
 * the type of TypeBase, and null, 0 or an empty name for everything else.
 */
class TypeFactoryBase {
public:
    virtual ~TypeFactoryBase() = default;

    virtual std::type_index type() const;
    virtual const char* name() const { return nullptr; }
    /**
     * The kind's bit: 1 << (n mod 32), n being the value of the one process-wide counter shared
     * by every factory class when this class first asked; the same value on every later call.
     */
    virtual std::uint32_t typeBit() const { return 0; }
    /// A new object of the kind with its class defaults, not yet owned by any project.
    virtual TypeBase* create() const { return nullptr; }
    /// A copy of an appendix of the kind, without host and in no list.
    virtual Appendix* cloneAppendix(const Appendix& source) const { return nullptr; }
    /// A copy of the source created in the layer (null: the source's own layer), or null.
    virtual Identifiable* cloneItem(Identifiable& source, Layer* layer,
                                    const std::string& name) const {
        return nullptr;
    }
    virtual EditableBase* editable() const { return nullptr; }
    virtual EditableMultipleBase* editableMultiple() const { return nullptr; }
    virtual DataTableContextBase* dataTableContext() const { return nullptr; }
    /// Format 0 is the project file, 7946 GeoJSON.
    virtual SerializerBase* serializer(int version, int format) const { return nullptr; }
    virtual DeserializerBase* deserializer(int version, int format) const { return nullptr; }

    /**
     * Where the factories find the writers and readers of their kind: the project-file layer,
     * which depends on the document model and not the other way round, installs both lookups
     * when it starts. Until then (and for a null entry) the factories answer null.
     */
    struct FileFormatLookup {
        SerializerBase* (*serializer)(std::type_index kind, int version, int format) = nullptr;
        DeserializerBase* (*deserializer)(std::type_index kind, int version, int format) = nullptr;
    };
    static FileFormatLookup& FileFormats();

protected:
    /// Takes the next value of the shared counter (atomically) and turns it into a bit.
    static std::uint32_t NextTypeBit();
};

} // namespace Tarn::Studio::IntegrationUI
