/*
 * Turns a JSON schema into a tree of format objects. The text and stream entry points parse into
 * ordered_json, which keeps member order, and pass the root to build; buildFormat then chooses a
 * class from the value's JSON kind, refined by the type word in its key. Object values lead back
 * into buildFormat for their members through DocumentableFormatObject. Results are raw pointers
 * made with new that the caller must own, and null means that the value gets no format.
 */
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableSchema.h"

#include "Tarn/Core/Logger.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableFormatArray.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableFormatColor.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableFormatEnum.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableFormatObject.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableFormatScalar.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableKeyDescriptor.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <istream>

namespace Tarn::Studio::IntegrationUI {

namespace {

// Union of the flags that TypedArray handles: 0x20, 0x40, 0x80, 0x400, 0x800, 0x2000, 0x10000 and
// 0x20000. A new vector type must be added here too, or its arrays are treated as untyped.
constexpr std::uint32_t kVectorFlags = 0x32CE0;

DocumentableKeyDescriptor& SharedDescriptor() {
    // Shared by all buildFormat calls, nested ones included, so its content changes as soon as a
    // child is built; a constructor has to copy what it needs first. Schemas must not be built on
    // two threads at once.
    static DocumentableKeyDescriptor descriptor;
    return descriptor;
}

/// The first N elements as F; null when the array is too short or holds a non-number.
template <typename F, std::size_t N>
bool ReadVector(const nlohmann::ordered_json& array, std::array<F, N>* out) {
    if (array.size() < N) {
        return false;
    }
    for (std::size_t i = 0; i < N; ++i) {
        if (!array[i].is_number()) {
            return false;
        }
        (*out)[i] = array[i].get<F>();
    }
    return true;
}

template <typename Format, typename F, std::size_t N>
DocumentableFormatBase* VectorFormat(const DocumentableKeyDescriptor& key,
                                     const nlohmann::ordered_json& array, const char* word) {
    std::array<F, N> defaults{};
    // A misfit gives a warning and no format, so an enclosing object leaves the member out.
    if (!ReadVector(array, &defaults)) {
        Logger::Instance().Log(LogLevel::Warning,
                               "DocumentableSchema::buildFormat() -> '{}' : a {} needs {} numbers",
                               key.name, word, N);
        return nullptr;
    }
    return new Format(key, defaults);
}

DocumentableFormatBase* TypedArray(const DocumentableKeyDescriptor& key,
                                   const nlohmann::ordered_json& value) {
    const std::uint32_t t = key.typeFlags;
    if (t & 0x20) return VectorFormat<DocumentableFormatFloat2, float, 2>(key, value, "float2");
    if (t & 0x40) return VectorFormat<DocumentableFormatFloat3, float, 3>(key, value, "float3");
    if (t & 0x80) return VectorFormat<DocumentableFormatFloat4, float, 4>(key, value, "float4");
    if (t & 0x400) return VectorFormat<DocumentableFormatDouble2, double, 2>(key, value, "double2");
    if (t & 0x800) return VectorFormat<DocumentableFormatDouble3, double, 3>(key, value, "double3");
    if (t & 0x10000) return new DocumentableFormatColor(key, nlohmann::json(value));
    if (t & 0x20000) return new DocumentableFormatEnum(key, nlohmann::json(value));
    return nullptr; // mat4d
}

DocumentableFormatBase* UntypedArray(const DocumentableKeyDescriptor& key,
                                     const nlohmann::ordered_json& value) {
    if (value.empty()) {
        return nullptr;
    }
    const auto& first = value.front();
    // The first element is passed as the element schema and the whole array as the defaults: for
    // [{"x": 1}, {"x": 2}] the schema is {"x": 1}.
    if (first.is_object()) {
        auto* array = new DocumentableFormatArray(key, first);
        array->setDefaultElements(nlohmann::json(value));
        return array;
    }
    if (first.is_string()) {
        return nullptr;
    }
    if (!std::all_of(value.begin(), value.end(), [](const auto& e) { return e.is_number(); })) {
        return nullptr;
    }
    // Color is tried before the plain vectors, since three numbers can be either; four numbers end
    // here as a color.
    if (auto* color = DocumentableSchema::guessColor(key, value)) {
        return color;
    }
    if (value.size() == 2)
        return VectorFormat<DocumentableFormatDouble2, double, 2>(key, value, "double2");
    if (value.size() == 3)
        return VectorFormat<DocumentableFormatDouble3, double, 3>(key, value, "double3");
    return nullptr;
}

} // namespace

DocumentableFormatBase* DocumentableSchema::build(const nlohmann::ordered_json& schema) {
    if (!schema.is_object()) {
        return nullptr;
    }
    // The empty key gives the root an empty name, which makes the object format draw its fields
    // without a header.
    return buildFormat("", schema);
}

DocumentableFormatBase* DocumentableSchema::buildFromText(const std::string& text) {
    return buildFromBuffer(text.data(), text.size());
}

DocumentableFormatBase* DocumentableSchema::buildFromBuffer(const char* data, std::size_t length) {
    // With exceptions turned off, bad input yields a discarded value instead of a throw, so the
    // check below is the error path.
    nlohmann::ordered_json schema =
            nlohmann::ordered_json::parse(data, data + length, nullptr, false);
    if (schema.is_discarded()) {
        Logger::Instance().Log(LogLevel::Warning,
                               "DocumentableSchema::buildFromBuffer() -> schema is not valid JSON");
        return nullptr;
    }
    return build(schema);
}

DocumentableFormatBase* DocumentableSchema::buildFromStream(std::istream& stream) {
    nlohmann::ordered_json schema = nlohmann::ordered_json::parse(stream, nullptr, false);
    if (schema.is_discarded()) {
        Logger::Instance().Log(LogLevel::Warning,
                               "DocumentableSchema::buildFromStream() -> schema is not valid JSON");
        return nullptr;
    }
    return build(schema);
}

DocumentableFormatBase* DocumentableSchema::buildFormat(std::string_view keyText,
                                                        const nlohmann::ordered_json& value) {
    DocumentableKeyDescriptor& key = SharedDescriptor();
    key.parse(keyText);
    // A key starting with "//" disables its member together with everything nested in it.
    if (key.comment) {
        return nullptr;
    }
    const std::uint32_t t = key.typeFlags;
    // The JSON kind decides first: objects and booleans ignore the type word, and JSON null ends
    // in the default case without a format.
    switch (value.type()) {
    case nlohmann::ordered_json::value_t::object: return new DocumentableFormatObject(key, value);
    case nlohmann::ordered_json::value_t::boolean:
        return new DocumentableFormatBool(key, value.get<bool>());
    case nlohmann::ordered_json::value_t::number_integer:
    case nlohmann::ordered_json::value_t::number_unsigned:
    case nlohmann::ordered_json::value_t::number_float:
        // Without a type flag the spelling of the number matters: 1 becomes an int and 1.0 a
        // float.
        if (t == 0) {
            if (value.is_number_float()) {
                return new DocumentableFormatFloat(key, value.get<float>());
            }
            return new DocumentableFormatInt(key, static_cast<int>(value.get<std::int64_t>()));
        }
        // A given type wins over the spelling: 2.7 under "##int" becomes 2, and 1 under "##float"
        // becomes 1.0. A word that fits no single number, such as "string", gives no format.
        if (t & 0x2) return new DocumentableFormatInt(key, static_cast<int>(value.get<double>()));
        if (t & 0x10) return new DocumentableFormatFloat(key, value.get<float>());
        if (t & 0x200) return new DocumentableFormatDouble(key, value.get<double>());
        return nullptr;
    case nlohmann::ordered_json::value_t::string:
        if (t & 0x2000000) return new DocumentableFormatFile(key, value.get<std::string>());
        return new DocumentableFormatString(key, value.get<std::string>());
    case nlohmann::ordered_json::value_t::array:
        return (t & kVectorFlags) != 0 ? TypedArray(key, value) : UntypedArray(key, value);
    default: return nullptr;
    }
}

DocumentableFormatColor* DocumentableSchema::guessColor(const DocumentableKeyDescriptor& key,
                                                        const nlohmann::ordered_json& array) {
    const std::size_t n = array.size();
    if (n != 3 && n != 4) {
        return nullptr;
    }
    std::string name = key.name;
    // The lambda takes an unsigned char because tolower is undefined for negative char values
    // other than EOF.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    const bool named =
            name.find("rgb") != std::string::npos || name.find("color") != std::string::npos;
    // The cast truncates, so 1.9 still counts as small while 2 does not.
    const bool small = std::all_of(array.begin(), array.end(), [](const auto& e) {
        return e.is_number() && static_cast<long long>(e.template get<double>()) <= 1;
    });
    // For three numbers, [0, 0.5, 1] under "axis" stays a vector and under "rgbAxis" becomes a
    // color, while [255, 128, 0] becomes a color under either name.
    if (n == 3 && small && !named) {
        return nullptr;
    }
    return new DocumentableFormatColor(key, nlohmann::json(array));
}

} // namespace Tarn::Studio::IntegrationUI
