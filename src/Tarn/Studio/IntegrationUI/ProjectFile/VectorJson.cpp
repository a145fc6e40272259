// Vectors and matrices in the project file: flat arrays of numbers, floats widened exactly.

#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerImpl.h"

#include <math/mat4.h>
#include <math/vec2.h>
#include <math/vec3.h>
#include <math/vec4.h>

namespace Tarn::Studio::IntegrationUI {

using Json::OrderedValue;
using Json::Value;

namespace {

// Tells the shared read and write routines how many numbers a type has, what they are and how to
// reach number i; those routines do not compile for a type without a specialization.
template <class T> struct Components;
template <class C> struct Components<filament::math::details::TVec2<C>> {
    static constexpr int kCount = 2;
    using Component = C;
    // V may be const or not and auto& follows it, so one accessor serves both writing from a const
    // object and assigning into one being read.
    template <class V> static auto& At(V& v, int i) { return v[i]; }
};
template <class C> struct Components<filament::math::details::TVec3<C>> {
    static constexpr int kCount = 3;
    using Component = C;
    template <class V> static auto& At(V& v, int i) { return v[i]; }
};
template <class C> struct Components<filament::math::details::TVec4<C>> {
    static constexpr int kCount = 4;
    using Component = C;
    template <class V> static auto& At(V& v, int i) { return v[i]; }
};
// A matrix is four column vectors; element 4c + r is row r of column c (its memory order).
template <class C> struct Components<filament::math::details::TMat44<C>> {
    static constexpr int kCount = 16;
    using Component = C;
    // For i = 13 this is m[3][1], row 1 of the last column.
    template <class M> static auto& At(M& m, int i) { return m[i / 4][i % 4]; }
};

// Writes one flat array, matrices included: sixteen numbers in a row, not four nested arrays.
template <class T> void WriteComponents(const T& object, Json::RecordWriter& out) {
    using Traits = Components<T>;
    out.beginArray();
    for (int i = 0; i < Traits::kCount; ++i) {
        // A float widens exactly; adding 0 writes a negative zero as 0.0.
        out.number(static_cast<double>(Traits::At(object, i)) + 0.0);
    }
    out.endArray();
}

// The tree form runs the routine above through a TreeRecordWriter, so both forms carry the same
// numbers in the same order.
template <class T> void WriteComponents(T& object, OrderedValue& value) {
    value = nullptr;
    Json::TreeRecordWriter out(value);
    WriteComponents(static_cast<const T&>(object), out);
}

template <class T> void ReadComponents(T& object, const Value& value) {
    using Traits = Components<T>;
    using Component = typename Traits::Component;
    if (!value.is_array()) {
        throw ProjectFileError(std::string("type must be array, but is ") + value.type_name());
    }
    // Too few numbers is an error but extra ones are ignored: for a TVec3, an array of two throws
    // "array of 2 numbers, 3 expected", while an array of five gives its first three.
    if (value.size() < static_cast<std::size_t>(Traits::kCount)) {
        throw ProjectFileError("array of " + std::to_string(value.size()) + " numbers, " +
                               std::to_string(Traits::kCount) + " expected");
    }
    // Convert every element first, so a bad one leaves the object as it was.
    Component read[Traits::kCount];
    for (int i = 0; i < Traits::kCount; ++i) {
        const Value& element = value[static_cast<std::size_t>(i)];
        // The branch is settled at compile time: float components go through ToFloat, and for the
        // double types listed below the cast changes nothing.
        if constexpr (std::is_same_v<Component, float>) {
            read[i] = Json::ToFloat(element);
        } else {
            read[i] = static_cast<Component>(Json::ToDouble(element));
        }
    }
    for (int i = 0; i < Traits::kCount; ++i) {
        Traits::At(object, i) = read[i];
    }
}

} // namespace

// Defines the three entry points of one type: WriteVector to a record writer, WriteJson into a
// tree and ReadJson from one. The templates they forward to are local to this source, so other
// sources reach them through these functions.
#define TARN_VECTOR_JSON(Type)                                                                     \
    void Json::WriteVector(Json::RecordWriter& out, const Type& object) {                          \
        WriteComponents(object, out);                                                              \
    }                                                                                              \
    void WriteJson(const SerializerBase&, Type& object, OrderedValue& value, void*,                \
                   ProjectFileFormatTag) {                                                         \
        WriteComponents(object, value);                                                            \
    }                                                                                              \
    void ReadJson(const DeserializerBase&, Type& object, const Value& value, Provider*, void*,     \
                  ProjectFileFormatTag) {                                                          \
        ReadComponents(object, value);                                                             \
    }

// The macro expands to whole function definitions, so these lines take no semicolon.
TARN_VECTOR_JSON(filament::math::details::TVec2<float>)
TARN_VECTOR_JSON(filament::math::details::TVec3<float>)
TARN_VECTOR_JSON(filament::math::details::TVec4<float>)
TARN_VECTOR_JSON(filament::math::details::TVec2<double>)
TARN_VECTOR_JSON(filament::math::details::TVec3<double>)
TARN_VECTOR_JSON(filament::math::details::TVec4<double>)
TARN_VECTOR_JSON(filament::math::details::TMat44<float>)
TARN_VECTOR_JSON(filament::math::details::TMat44<double>)
#undef TARN_VECTOR_JSON

} // namespace Tarn::Studio::IntegrationUI

// Used outside the namespace, with fully qualified type names that mean the same wherever the two
// macros expand them.
#define TARN_VECTOR_DEFINE(Type)                                                                   \
    TARN_DEFINE_SERIALIZER(Type, 0)                                                                \
    TARN_DEFINE_DESERIALIZER(Type, 0)
// The same eight types as in the list above; a further type needs a Components specialization, a
// line there and a line here.
TARN_VECTOR_DEFINE(::filament::math::details::TVec2<float>)
TARN_VECTOR_DEFINE(::filament::math::details::TVec3<float>)
TARN_VECTOR_DEFINE(::filament::math::details::TVec4<float>)
TARN_VECTOR_DEFINE(::filament::math::details::TVec2<double>)
TARN_VECTOR_DEFINE(::filament::math::details::TVec3<double>)
TARN_VECTOR_DEFINE(::filament::math::details::TVec4<double>)
TARN_VECTOR_DEFINE(::filament::math::details::TMat44<float>)
TARN_VECTOR_DEFINE(::filament::math::details::TMat44<double>)
