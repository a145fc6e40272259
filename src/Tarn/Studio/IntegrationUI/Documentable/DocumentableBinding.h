#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace Tarn::Studio::IntegrationUI {

class DocumentableFormatBase;
class DocumentableValue;

/**
 * A format tree and the value it edits. Owns its value always and its format unless the format
 * is borrowed from the binding it was cloned from (which must then outlive this one).
 */
class DocumentableBinding {
public:
    enum Flags : std::int32_t { BorrowedFormat = 1 };

    DocumentableBinding() = default;
    ~DocumentableBinding();
    DocumentableBinding(const DocumentableBinding&) = delete;
    DocumentableBinding& operator=(const DocumentableBinding&) = delete;

    /// A new binding (owned by the caller) with a copy of the value; shareFormat borrows this
    /// binding's format, else the format is cloned.
    DocumentableBinding* clone(bool shareFormat) const;

    /// Replaces the format by the schema's (null unless its root is an object) and drops the value.
    void loadSchema(std::istream& stream);
    void loadSchema(const nlohmann::ordered_json& schema);
    void loadSchema(const std::string& text);
    void loadSchema(const char* text, std::size_t length);

    /// Replaces the value by one read from JSON (null: the defaults); no format: no value. False
    /// when the text is not JSON or the JSON does not fit the format (the value then holds what
    /// could be read, defaults elsewhere).
    bool loadValue(std::istream& stream);
    bool loadValue(const nlohmann::json* json);
    bool loadValue(const std::string& text);
    bool loadValue(const char* text, std::size_t length);

    /// The value becomes every field's default.
    void resetToDefault();
    /// The format's editor of the value; false without a format or a value.
    bool render();
    bool serialize(nlohmann::ordered_json& out) const;
    bool serialize(nlohmann::json& out) const;

    DocumentableFormatBase* format() const { return mFormat; }
    DocumentableValue* value() const { return mValue; }
    std::int32_t flags() const { return mFlags; }

private:
    void releaseFormat();
    void setFormat(DocumentableFormatBase* format);
    void clearValue();

    DocumentableFormatBase* mFormat = nullptr;
    DocumentableValue* mValue = nullptr;
    std::int32_t mFlags = 0;
};

} // namespace Tarn::Studio::IntegrationUI
