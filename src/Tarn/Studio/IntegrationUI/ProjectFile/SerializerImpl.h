#pragma once

// The definitions behind Serializer and Deserializer, and the helpers the kinds' writers and
// readers share. Only the project-file library's sources include this header: it brings in the
// whole of nlohmann/json.hpp.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>

#include <nlohmann/json.hpp>

#include "Tarn/Studio/IntegrationUI/ProjectFile/Deserializer.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/DeserializerRegistry.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/MemberIndex.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ProjectFileSerializers.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Provider.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/RecordWriter.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Serializer.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerRegistry.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/TreeRecordWriter.h"

namespace Tarn::Studio::IntegrationUI {

class Identifiable;
class Project;
class Statable;

/// A malformed value met by a reader; caught by the outermost reader of the read.
class ProjectFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace Json {

using Value = nlohmann::json;
using OrderedValue = nlohmann::ordered_json;

// --- running writers and readers -------------------------------------------------------------

/**
 * Runs a writer's or reader's own step. Only the outermost call of a thread catches: it logs
 * "Serializer<version>::serialize() -> message" (or the Deserializer's line), records the
 * failure in the provider and answers false. Nested calls let the fault pass up to it.
 */
bool RunWriter(int version, void (*step)(void* context), void* context);
bool RunReader(int version, Provider* provider, void (*step)(void* context), void* context);

// --- reading ---------------------------------------------------------------------------------

/// Fails the read unless the value is a JSON object.
void ExpectObject(const Value& value, const char* what);
/// The member, or null when absent; fails the read when `object` is not a JSON object. (A key
/// written in the call is measured where it is compiled.)
const Value* Find(const Value& object, std::string_view key);
/// The member; fails the read when it is absent ("key 'name' not found").
const Value& Require(const Value& object, const char* key);
/// The member as an array; fails the read when it is absent or not an array.
const Value& RequireArray(const Value& object, const char* key);

/// A number (a float truncated toward zero, a 64-bit integer cut to its low 32 bits) or a
/// boolean (1 or 0); any other value, or a float beyond the 32-bit range, fails the read.
std::int32_t ToInt32(const Value& value);
std::uint32_t ToUInt32(const Value& value);
/// A number or boolean as double, or as float (beyond the float range: an infinity).
double ToDouble(const Value& value);
float ToFloat(const Value& value);
bool ToBool(const Value& value);
const std::string& ToString(const Value& value);

/// Runs a conversion of a member and names the key in the message of its failure.
template <class Convert> auto Member(const Value& member, const char* key, Convert&& convert)
        -> decltype(convert(member)) {
    try {
        return convert(member);
    } catch (const std::exception& error) {
        throw ProjectFileError(std::string("\"") + key + "\": " + error.what());
    }
}

/// Reads an optional member through a conversion into `target`; absent leaves it unchanged.
template <class T, class Convert>
void ReadOptional(const Value& object, const char* key, T& target, Convert&& convert) {
    if (const Value* member = Find(object, key)) {
        target = Member(*member, key, convert);
    }
}

/**
 * The object an element defines, of a kind fixed by the file's structure: resolved through the
 * provider (or, without one, created in the owner project), marked wholly changed, read by
 * `reader` and hooked under its parent. Null, with nothing created, when the element names no
 * object.
 */
Identifiable* ReadDefinedElement(std::type_index kind, const DeserializerBase& reader,
                                 const Value& element, Provider* provider, Project* owner,
                                 void* options);

// --- references ------------------------------------------------------------------------------

/// Ends the read when the provider has found a fault (it logged it already).
void ThrowIfFailed(const Provider* provider);

/// The object of the kind a reference names (null: none, or no provider); a reference to an
/// object of another kind ends the read.
template <class Kind> Kind* ResolveReference(const Value& value, Provider* provider) {
    if (provider == nullptr) {
        return nullptr;
    }
    Kind* object = provider->Resolve<Kind>(value);
    ThrowIfFailed(provider);
    return object;
}

/// A reference as the file stores it: the UUID text of a live, visible object, else "".
std::string ReferenceText(const Identifiable* object);
/// Logs that a graph edge stays out of its layer because one of its nodes is missing.
void LogDroppedEdge(const Identifiable& edge);

// --- writing ---------------------------------------------------------------------------------

/// Makes the value an empty object unless it already is an object.
void MakeObject(OrderedValue& value);
/// The member as an array: an absent member or one of another type becomes [].
OrderedValue& MakeArray(OrderedValue& object, const char* key);
/// Adds the key unless the object holds it (the first value written wins).
template <class T> void AddIfAbsent(OrderedValue& object, const char* key, T&& content) {
    if (!object.is_object()) {
        if (!object.contains(key)) {
            object[key] = std::forward<T>(content);
        }
        return;
    }
    // One pass over the members, and the new one appended in place: writers add most keys
    // this way, and each lookup of the library walks the members again.
    auto& members = object.get_ref<OrderedValue::object_t&>();
    const std::string_view name(key);
    for (const auto& member : members) {
        if (member.first == name) {
            return;
        }
    }
    members.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                         std::forward_as_tuple(std::forward<T>(content)));
}

/**
 * Writes a contained object of a run-time kind through the writer its own kind has for the
 * flavour of `self`; the element is appended to `array` when a writer exists and succeeds.
 */
void AppendContained(const SerializerBase& self, Statable* object, OrderedValue& array,
                     void* options, int format);
/// The same as one value of a record being written.
void WriteContained(const SerializerBase& self, Statable* object, RecordWriter& out, void* options,
                    int format);

/// A vector or matrix as the project file stores it: a flat array of its components as doubles
/// (column by column for a matrix), a float widened exactly and a negative zero written as 0.0.
void WriteVector(RecordWriter& out, const filament::math::details::TVec2<float>& v);
void WriteVector(RecordWriter& out, const filament::math::details::TVec3<float>& v);
void WriteVector(RecordWriter& out, const filament::math::details::TVec4<float>& v);
void WriteVector(RecordWriter& out, const filament::math::details::TVec2<double>& v);
void WriteVector(RecordWriter& out, const filament::math::details::TVec3<double>& v);
void WriteVector(RecordWriter& out, const filament::math::details::TVec4<double>& v);
void WriteVector(RecordWriter& out, const filament::math::details::TMat44<float>& m);
void WriteVector(RecordWriter& out, const filament::math::details::TMat44<double>& m);
/// Reads a contained object of a run-time kind through its kind's registered reader; false
/// when its kind has none.
bool ReadContained(const DeserializerBase& self, Statable* object, const Value& value,
                   Provider* provider, void* options, int format);

} // namespace Json

// --- the kinds' steps ------------------------------------------------------------------------

/**
 * Selects a kind's step by format. Each kind defines its steps as overloads of
 *   void WriteJson(const SerializerBase& self, Kind&, nlohmann::ordered_json&, void* options,
 *                  FormatTag<format>);
 * or, for a kind written as an object straight into a saved file's text, of
 *   void WriteRecord(const SerializerBase& self, Kind&, Json::RecordWriter& out, void* options,
 *                    RecordTag<Kind, format>);
 * which writes the object's members (its base kind's first, by calling the base's WriteRecord);
 * the tree the writer fills is then built from the same calls (TreeRecordWriter). The tag names
 * the kind, so that a kind derived from one with a record step keeps its own WriteJson.
 *   void ReadJson(const DeserializerBase& self, Kind&, const nlohmann::json&, Provider*,
 *                 void* options, FormatTag<format>);
 * in this namespace (found through the tag), followed by TARN_DEFINE_SERIALIZER or
 * TARN_DEFINE_DESERIALIZER and a registration line in RegisterBuiltInSerializers (or the
 * expansion's own start-up). `self` is the running instance, for `lookup` of contained kinds.
 */
template <int Format> struct FormatTag {};
using ProjectFileFormatTag = FormatTag<kProjectFileFormat>;
using GeoJSONFormatTag = FormatTag<kGeoJSONFormat>;
template <class Kind, int Format> struct RecordTag {};
template <class Kind> using ProjectFileRecordTag = RecordTag<Kind, kProjectFileFormat>;

// The record steps of the keys every item starts with, for the steps of the kinds built on them.
void WriteRecord(const SerializerBase& self, Statable& object, Json::RecordWriter& out,
                 void* options, ProjectFileRecordTag<Statable>);
void WriteRecord(const SerializerBase& self, Identifiable& object, Json::RecordWriter& out,
                 void* options, ProjectFileRecordTag<Identifiable>);
void WriteRecord(const SerializerBase& self, Item& object, Json::RecordWriter& out, void* options,
                 ProjectFileRecordTag<Item>);

namespace Json {
/// A text in every locale as the project file stores it: an object of one text per locale key.
void WriteLocaleString(RecordWriter& out, const LocaleString& text);
} // namespace Json

/// Whether a kind writes its members as a record in a format (a WriteRecord overload).
template <class Kind, int Format>
concept WritesRecord = requires(const SerializerBase& self, Kind& object, Json::RecordWriter& out,
                                void* options) {
    WriteRecord(self, object, out, options, RecordTag<Kind, Format>{});
};

template <class Kind, class JsonType, int Version, int Format>
void Serializer<Kind, JsonType, Version, Format>::write(Kind& object, JsonType& value,
                                                        void* options) const {
    if constexpr (WritesRecord<Kind, Format>) {
        Json::TreeRecordWriter out(value);
        out.beginObject();
        WriteRecord(*this, object, out, options, RecordTag<Kind, Format>{});
        out.endObject();
    } else {
        WriteJson(*this, object, value, options, FormatTag<Format>{});
    }
}

template <class Kind, class JsonType, int Version, int Format, class Context>
void Deserializer<Kind, JsonType, Version, Format, Context>::read(Kind& object,
                                                                  const JsonType& value,
                                                                  Provider* provider,
                                                                  void* options) const {
    ReadJson(*this, object, value, provider, options, FormatTag<Format>{});
}

// --- the templates' members ------------------------------------------------------------------

template <class Kind, class JsonType, int Version, int Format>
bool Serializer<Kind, JsonType, Version, Format>::serialize(void* object, void* value,
                                                            void* options) const {
    if (object == nullptr || value == nullptr) {
        return false;
    }
    struct Call {
        const Serializer* self;
        Kind* object;
        JsonType* value;
        void* options;
    } call{this, static_cast<Kind*>(object), static_cast<JsonType*>(value), options};
    return Json::RunWriter(
            Version,
            [](void* context) {
                auto& c = *static_cast<Call*>(context);
                c.self->write(*c.object, *c.value, c.options);
            },
            &call);
}

template <class Kind, class JsonType, int Version, int Format>
bool Serializer<Kind, JsonType, Version, Format>::serializeRecord(void* object,
                                                                  Json::RecordWriter& out,
                                                                  void* options) const {
    if (object == nullptr) {
        return false;
    }
    if constexpr (WritesRecord<Kind, Format>) {
        struct Call {
            const Serializer* self;
            Kind* object;
            Json::RecordWriter* out;
            void* options;
        } call{this, static_cast<Kind*>(object), &out, options};
        return Json::RunWriter(
                Version,
                [](void* context) {
                    auto& c = *static_cast<Call*>(context);
                    c.out->beginObject();
                    WriteRecord(*c.self, *c.object, *c.out, c.options, RecordTag<Kind, Format>{});
                    c.out->endObject();
                },
                &call);
    } else {
        JsonType value;
        if (!serialize(object, &value, options)) {
            return false;
        }
        out.tree(value);
        return true;
    }
}

template <class Kind, class JsonType, int Version, int Format>
SerializerBase* Serializer<Kind, JsonType, Version, Format>::lookup(std::type_index kind,
                                                                    int version, int format) const {
    return SerializerRegistry::Instance().Find({kind, typeid(JsonType), version, format});
}

template <class Kind, class JsonType, int Version, int Format> SerializerBase*
Serializer<Kind, JsonType, Version, Format>::lookupVersion(int version, int format) const {
    return lookup(typeid(Kind), version, format);
}

template <class Kind, class JsonType, int Version, int Format>
SerializerKey Serializer<Kind, JsonType, Version, Format>::Key() {
    return {typeid(Kind), typeid(JsonType), Version, Format};
}

template <class Kind, class JsonType, int Version, int Format, class Context>
bool Deserializer<Kind, JsonType, Version, Format, Context>::deserialize(void* object,
                                                                         const void* value,
                                                                         Provider* provider,
                                                                         void* options) const {
    if (object == nullptr || value == nullptr) {
        return false;
    }
    struct Call {
        const Deserializer* self;
        Kind* object;
        const JsonType* value;
        Provider* provider;
        void* options;
    } call{this, static_cast<Kind*>(object), static_cast<const JsonType*>(value), provider,
           options};
    // A project file's record has its members found once for the readers of all its kinds.
    struct NoIndex {
        explicit NoIndex(const JsonType&) {}
    };
    using Index = std::conditional_t<std::is_same_v<JsonType, nlohmann::json>, Json::MemberIndex,
                                     NoIndex>;
    const Index members(*call.value);
    return Json::RunReader(
            Version, provider,
            [](void* context) {
                auto& c = *static_cast<Call*>(context);
                c.self->read(*c.object, *c.value, c.provider, c.options);
            },
            &call);
}

template <class Kind, class JsonType, int Version, int Format, class Context> DeserializerBase*
Deserializer<Kind, JsonType, Version, Format, Context>::lookup(std::type_index kind, int version,
                                                               int format) const {
    return DeserializerRegistry::Instance().Find(
            {kind, typeid(JsonType), typeid(Context), version, format});
}

template <class Kind, class JsonType, int Version, int Format, class Context> DeserializerBase*
Deserializer<Kind, JsonType, Version, Format, Context>::lookupVersion(int version,
                                                                      int format) const {
    return lookup(typeid(Kind), version, format);
}

template <class Kind, class JsonType, int Version, int Format, class Context>
DeserializerKey Deserializer<Kind, JsonType, Version, Format, Context>::Key() {
    return {typeid(Kind), typeid(JsonType), typeid(Context), Version, Format};
}

} // namespace Tarn::Studio::IntegrationUI

/// Instantiates the writer of a kind in a format (once, after the kind's WriteJson).
#define TARN_DEFINE_SERIALIZER(Kind, Format)                                                       \
    template class ::Tarn::Studio::IntegrationUI::Serializer<Kind, ::nlohmann::ordered_json, 1,    \
                                                             Format>;
/// Instantiates the GeoJSON reader of a kind (over simdjson's DOM; once, after its ReadJson).
#define TARN_DEFINE_GEOJSON_DESERIALIZER(Kind)                                                     \
    template class ::Tarn::Studio::IntegrationUI::Deserializer<                                    \
            Kind, ::simdjson::dom::element, 1, 7946, ::Tarn::Studio::IntegrationUI::Provider>;
/// Instantiates the reader of a kind in a format (once, after the kind's ReadJson).
#define TARN_DEFINE_DESERIALIZER(Kind, Format)                                                     \
    template class ::Tarn::Studio::IntegrationUI::Deserializer<                                    \
            Kind, ::nlohmann::json, 1, Format, ::Tarn::Studio::IntegrationUI::Provider>;
