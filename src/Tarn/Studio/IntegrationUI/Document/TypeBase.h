#pragma once

#include <typeindex>
#include <typeinfo>

namespace Tarn::Studio::IntegrationUI {

class TypeFactoryBase;

/**
 * The root of every document object (and of the expansions).
 *
 * `typeInfo` is the run-time type identity of the most-derived class and `typeName` its class
 * name; every class of the tree declares both with TARN_DOCUMENT_TYPE. `typeFactory` gives the
 * kind's factory (null for the abstract classes).
 */
class TypeBase {
public:
    TypeBase() = default;
    TypeBase(const TypeBase&) = delete;
    TypeBase& operator=(const TypeBase&) = delete;
    virtual ~TypeBase() = default;

    virtual std::type_index typeInfo() const { return typeid(TypeBase); }
    virtual const char* typeName() const { return nullptr; }
    virtual TypeFactoryBase* typeFactory() const { return nullptr; }
};

} // namespace Tarn::Studio::IntegrationUI

/// Declares `typeInfo` and `typeName` of a class of the document tree.
#define TARN_DOCUMENT_TYPE(ClassName)                                                              \
    std::type_index typeInfo() const override { return typeid(ClassName); }                        \
    const char* typeName() const override { return #ClassName; }
