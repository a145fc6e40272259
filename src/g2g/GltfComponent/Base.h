#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace g2g {

/// The converter's JSON value: objects are key-sorted maps, so every object is written with its
/// members in ascending byte order of their names, whatever order they were set in.
using Json = nlohmann::json;

namespace GltfComponent {

/// Which glTF object a component holds. Values 3, 4 and 5 are not assigned; Animation and Camera
/// have no component class and exist only so that GltfModifier::Append can route them.
enum TypeTag : int {
    ACCESSOR = 1,
    ANIMATION = 2,
    BUFFER_VIEW = 6,
    MATERIAL = 7,
    MATERIAL_PBR_METALLIC_ROUGHNESS = 8,
    MATERIAL_NORMAL_TEXTURE_INFO = 9,
    MATERIAL_OCCLUSION_TEXTURE_INFO = 10,
    MESH = 11,
    MESH_PRIMITIVE = 12,
    MESH_ATTRIBUTES = 13,
    NODE = 14,
    TEXTURE_INFO = 15,
    CAMERA = 16,
};

enum class AccessorType : int {
    SCALAR = 0,
    VEC2 = 1,
    VEC3 = 2,
    VEC4 = 3,
    MAT2 = 4,
    MAT3 = 5,
    MAT4 = 6
};
enum class AlphaMode : int { OPAQUE = 0, MASK = 1, BLEND = 2 };

/// The glTF text of an accessor type ("SCALAR" .. "MAT4"), or null for a value outside the enumeration.
const char* AccessorTypeName(AccessorType type);
/// Number of components of one element of the type (1, 2, 3, 4, 4, 9, 16); 0 outside the enumeration.
int AccessorComponentCount(AccessorType type);
/// "OPAQUE", "MASK", "BLEND", or null for any other value.
const char* AlphaModeName(AlphaMode mode);

/**
 * One glTF object as finished JSON, with a tag saying which object it is. Components are made by
 * the validating builders and placed into a document by GltfModifier::Append, or copied into a
 * parent component by the parent's builder. Callers may add keys the builders do not know
 * ("name", "extensions") directly on json().
 */
class Base {
public:
    Base() = default;
    /// Takes the value over; the source is left null.
    explicit Base(Json&& value) : mJson(std::move(value)) { value = nullptr; }
    Base(const Base&) = default;
    Base(Base&& other) noexcept : mJson(std::move(other.mJson)) { other.mJson = nullptr; }
    Base& operator=(const Base&) = default;
    Base& operator=(Base&& other) noexcept {
        if (this != &other) {
            mJson = std::move(other.mJson);
            other.mJson = nullptr;
        }
        return *this;
    }
    virtual ~Base();

    /// The component's TypeTag.
    virtual int type() const = 0;
    Json& json() { return mJson; }
    const Json& json() const { return mJson; }

private:
    Json mJson;
};

/// Thrown by a builder whose validation failed; carries the builder's report.
class GltfComponentBuildFailure : public std::exception {
public:
    explicit GltfComponentBuildFailure(std::string message) : mMessage(std::move(message)) {}
    const char* what() const noexcept override { return mMessage.c_str(); }

private:
    std::string mMessage;
};

/**
 * The root of the validating builders. Setters record their field in a presence set; validate
 * runs every check of the builder (a failed check never stops the later ones) and collects the
 * report "<name> failed build: List of errors: \n" followed by one "\t<error>\n" per failure.
 */
class BuilderBase {
public:
    virtual ~BuilderBase();
    /// Runs the checks; returns whether none failed. message() then holds the report.
    virtual bool validate(bool writeMessages) = 0;
    virtual const std::string& name() const;

    const std::string& message() const { return mMessage; }
    bool valid() const { return mValid; }

protected:
    void beginValidation(bool writeMessages);
    void addError(std::string_view text);
    /// With check set: validates (listing errors unless writeMessages is false) and throws
    /// GltfComponentBuildFailure with the report when a check failed.
    void checkOrThrow(bool check, bool writeMessages = true);

    bool has(std::uint32_t bit) const { return (mPresence & bit) != 0; }
    void mark(std::uint32_t bit) { mPresence |= bit; }
    /// The body of a setter: stores the value, records the field as present, returns the builder.
    template <typename Builder, typename Field, typename Value>
    Builder& store(Builder& builder, Field& field, Value&& value, std::uint32_t bit) {
        field = std::forward<Value>(value);
        mark(bit);
        return builder;
    }

private:
    std::uint32_t mPresence = 0;
    std::string mMessage;
    bool mWriteMessages = true;
    bool mValid = true;
};

/// Helpers shared by the builders: integers are written as 64-bit JSON integers, reals as the
/// double of the single-precision value (0.9f is written 0.8999999761581421).
Json IntJson(std::int32_t value);
Json FloatJson(float value);
Json FloatArrayJson(const std::vector<float>& values);

} // namespace GltfComponent
} // namespace g2g
