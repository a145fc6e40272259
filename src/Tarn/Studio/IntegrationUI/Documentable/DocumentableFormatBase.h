#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace Tarn::Studio::IntegrationUI {

class DocumentableValue;
class DocumentableKeyDescriptor;
class DocumentableFormatBool;
class DocumentableFormatInt;
class DocumentableFormatFloat;
class DocumentableFormatFloat2;
class DocumentableFormatFloat3;
class DocumentableFormatFloat4;
class DocumentableFormatDouble;
class DocumentableFormatDouble2;
class DocumentableFormatDouble3;
class DocumentableFormatMat4d;
class DocumentableFormatColor;
class DocumentableFormatEnum;
class DocumentableFormatString;
class DocumentableFormatFile;
class DocumentableFormatArray;
class DocumentableFormatObject;

// clang-format off
#define TARN_DOCUMENTABLE_KINDS(X)                                                               \
    X(Bool) X(Int) X(Float) X(Float2) X(Float3) X(Float4) X(Double) X(Double2) X(Double3)        \
    X(Mat4d) X(Color) X(Enum) X(String) X(File) X(Array) X(Object)
// clang-format on

/**
 * One node of a typed property schema: describes one JSON-shaped value, knows its default, draws
 * its editor in an ImGui inspector and converts it to and from JSON. Formats do not change once
 * built; values live in `DocumentableValue` cells.
 */
class DocumentableFormatBase {
public:
    /// Presentation options from the schema key's "$$" part.
    enum Options : std::int32_t {
        Disabled = 0x1,        ///< "!e": drawn disabled inside an object
        Hidden = 0x2,          ///< "!r": not drawn inside an object
        Fixed = 0x4,           ///< "!a": an array without append, remove and reordering
        Closed = 0x10,         ///< "!o": the header starts closed
        Headers = 0x100,       ///< "C": one open section header per array element
        HeadersClosed = 0x200, ///< "C!": one closed section header per array element
    };

    DocumentableFormatBase() = default;
    explicit DocumentableFormatBase(const DocumentableKeyDescriptor& key);
    virtual ~DocumentableFormatBase() = default;

#define TARN_DOCUMENTABLE_KIND_TRIPLE(K)                                                           \
    virtual const DocumentableFormat##K* as##K() const { return nullptr; }                         \
    virtual DocumentableFormat##K* as##K() { return nullptr; }                                     \
    virtual bool is##K() const { return false; }
    TARN_DOCUMENTABLE_KINDS(TARN_DOCUMENTABLE_KIND_TRIPLE)
#undef TARN_DOCUMENTABLE_KIND_TRIPLE

    /// A deep copy of the same class, or null (base).
    virtual DocumentableFormatBase* clone() const { return nullptr; }
    /// Draws the value's editor; true when the value was edited this frame (per class).
    virtual bool renderEditable(DocumentableValue* value) const;
    /// Writes the value (or the default when value is null) into out.
    virtual bool serialize(nlohmann::ordered_json& out, const DocumentableValue* value) const;
    virtual bool serialize(nlohmann::json& out, const DocumentableValue* value) const;
    /// Makes value hold this format's type, filled from json or with the default when null.
    /// False (with a log line, the cell holding the default) when json is of the wrong kind.
    virtual bool deserialize(DocumentableValue* value, const nlohmann::json* json) const;

    /// A new cell filled by `deserialize` from json (the defaults when null), owned by the caller.
    DocumentableValue* createValue(const nlohmann::json* json) const;

    const std::string& name() const { return mName; }
    const std::string& label() const { return mLabel; }
    std::int32_t options() const { return mOptions; }

protected:
    void copyBase(const DocumentableFormatBase& other) {
        mName = other.mName;
        mLabel = other.mLabel;
        mOptions = other.mOptions;
    }

    std::string mName;
    std::string mLabel;
    std::int32_t mOptions = 0;
};

#define TARN_DOCUMENTABLE_OWN_KIND(K)                                                              \
    const DocumentableFormat##K* as##K() const override { return this; }                           \
    DocumentableFormat##K* as##K() override { return this; }                                       \
    bool is##K() const override { return true; }

} // namespace Tarn::Studio::IntegrationUI
