/*
 * Gives each leaf kind a format class: a template holds the default and the JSON conversion, and a
 * macro adds a thin class per kind with its own clone and editor. The template's larger members
 * are defined in the matching source and reached through explicit instantiations. A file path gets
 * a handwritten class because it also stores dialog filters. The current value is not kept in the
 * format but passed to each call as a DocumentableValue.
 */
#pragma once

#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableFormatBase.h"

#include <array>
#include <string>

namespace Tarn::Studio::IntegrationUI {

/// A leaf format whose value is one T with a default; JSON reading checks the JSON kind first.
template <typename T> class DocumentableFormatScalar : public DocumentableFormatBase {
public:
    DocumentableFormatScalar() = default;
    DocumentableFormatScalar(const DocumentableKeyDescriptor& key, const T& defaultValue)
        : DocumentableFormatBase(key), mDefault(defaultValue) {}

    // Virtual functions cannot be templates, so each JSON type needs its own overload; both return
    // false when the cell holds another type.
    bool serialize(nlohmann::ordered_json& out, const DocumentableValue* value) const override;
    bool serialize(nlohmann::json& out, const DocumentableValue* value) const override;
    // A null value returns false; null json stores the default and returns true; JSON of the wrong
    // kind stores the default and returns false.
    bool deserialize(DocumentableValue* value, const nlohmann::json* json) const override;

    const T& defaultValue() const { return mDefault; }

protected:
    /// The value to write: the cell's, the default without a cell, null for a cell of another type.
    const T* source(const DocumentableValue* value) const;
    // Value-initialized, so a default-constructed format starts from false, zero, an array of
    // zeros or an empty string.
    T mDefault{};
};

// Keeps other sources from instantiating these members themselves; a T outside the list compiles
// against the declarations but does not link.
extern template class DocumentableFormatScalar<bool>;
extern template class DocumentableFormatScalar<int>;
extern template class DocumentableFormatScalar<float>;
extern template class DocumentableFormatScalar<std::array<float, 2>>;
extern template class DocumentableFormatScalar<std::array<float, 3>>;
extern template class DocumentableFormatScalar<std::array<float, 4>>;
extern template class DocumentableFormatScalar<double>;
extern template class DocumentableFormatScalar<std::array<double, 2>>;
extern template class DocumentableFormatScalar<std::array<double, 3>>;
extern template class DocumentableFormatScalar<std::string>;

using DocumentableFloat2 = std::array<float, 2>;
using DocumentableFloat3 = std::array<float, 3>;
using DocumentableFloat4 = std::array<float, 4>;
using DocumentableDouble2 = std::array<double, 2>;
using DocumentableDouble3 = std::array<double, 3>;

// The inherited constructor lets a key and a default pass straight through to the template. T must
// not contain a bare comma, since the preprocessor would split std::array<float, 2> into two
// arguments; the aliases above avoid that.
#define TARN_DOCUMENTABLE_SCALAR_CLASS(K, T)                                                       \
    class DocumentableFormat##K : public DocumentableFormatScalar<T> {                             \
    public:                                                                                        \
        using DocumentableFormatScalar<T>::DocumentableFormatScalar;                               \
        TARN_DOCUMENTABLE_OWN_KIND(K)                                                              \
        DocumentableFormatBase* clone() const override {                                           \
            return new DocumentableFormat##K(*this);                                               \
        }                                                                                          \
        bool renderEditable(DocumentableValue* value) const override;                              \
    };

// A new kind also needs a renderEditable definition and, for a new T, ScalarTraits and a pair of
// instantiation lines.
TARN_DOCUMENTABLE_SCALAR_CLASS(Bool, bool)
TARN_DOCUMENTABLE_SCALAR_CLASS(Int, int)
TARN_DOCUMENTABLE_SCALAR_CLASS(Float, float)
TARN_DOCUMENTABLE_SCALAR_CLASS(Float2, DocumentableFloat2)
TARN_DOCUMENTABLE_SCALAR_CLASS(Float3, DocumentableFloat3)
TARN_DOCUMENTABLE_SCALAR_CLASS(Float4, DocumentableFloat4)
TARN_DOCUMENTABLE_SCALAR_CLASS(Double, double)
TARN_DOCUMENTABLE_SCALAR_CLASS(Double2, DocumentableDouble2)
TARN_DOCUMENTABLE_SCALAR_CLASS(Double3, DocumentableDouble3)
TARN_DOCUMENTABLE_SCALAR_CLASS(String, std::string)

#undef TARN_DOCUMENTABLE_SCALAR_CLASS

/// A file path with the file dialog's filter list; the File kind only (not a String).
class DocumentableFormatFile : public DocumentableFormatScalar<std::string> {
public:
    DocumentableFormatFile() = default;
    /// Filters from the key's "filters" argument, every '|' turned into ','.
    DocumentableFormatFile(const DocumentableKeyDescriptor& key, const std::string& defaultPath);
    TARN_DOCUMENTABLE_OWN_KIND(File)
    DocumentableFormatBase* clone() const override { return new DocumentableFormatFile(*this); }
    bool renderEditable(DocumentableValue* value) const override;
    const std::string& filters() const { return mFilters; }

private:
    // Comma-separated list given to the file dialog; it stays empty when the key has no "filters"
    // argument.
    std::string mFilters;
};

} // namespace Tarn::Studio::IntegrationUI
