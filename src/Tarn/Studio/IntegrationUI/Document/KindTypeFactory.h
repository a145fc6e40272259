#pragma once

#include <cstdint>

#include "Tarn/Studio/IntegrationUI/Document/EditableRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeFactoryBase.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * The common part of a kind's factory: type, bit, bare object and the inspector lookups.
 *
 * `Derived` names the kind with `static constexpr const char* kName`. Its bit is fixed by the
 * first `typeBit` call of this factory class (thread-safe one-time initialisation) and never
 * changes. `Get` gives the instance that RegisterKind kept for the kind; asking for it first
 * makes sure the built-in kinds are registered.
 */
template <class Derived, class Kind> class KindTypeFactory : public TypeFactoryBase {
public:
    std::type_index type() const override { return typeid(Kind); }
    const char* name() const override { return Derived::kName; }
    std::uint32_t typeBit() const override {
        static const std::uint32_t bit = NextTypeBit();
        return bit;
    }
    TypeBase* create() const override { return new Kind(); }
    EditableBase* editable() const override {
        return EditableRegistry::Instance().Find(typeid(Kind));
    }
    EditableMultipleBase* editableMultiple() const override {
        return EditableMultipleRegistry::Instance().Find(typeid(Kind));
    }
    DataTableContextBase* dataTableContext() const override {
        return DataTableContextRegistry::Instance().Find(typeid(Kind));
    }
    SerializerBase* serializer(int version, int format) const override {
        auto find = FileFormats().serializer;
        return find != nullptr ? find(typeid(Kind), version, format) : nullptr;
    }
    DeserializerBase* deserializer(int version, int format) const override {
        auto find = FileFormats().deserializer;
        return find != nullptr ? find(typeid(Kind), version, format) : nullptr;
    }

    static Derived* Get() {
        TypeRegistry::Instance();
        return sInstance;
    }
    static void SetInstance(Derived* factory) { sInstance = factory; }

private:
    static inline Derived* sInstance = nullptr;
};

} // namespace Tarn::Studio::IntegrationUI
