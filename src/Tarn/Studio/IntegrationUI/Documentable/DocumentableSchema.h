#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace Tarn::Studio::IntegrationUI {

class DocumentableFormatBase;
class DocumentableFormatColor;
class DocumentableKeyDescriptor;

/**
 * Builds a format tree from a schema: a JSON object whose keys name the fields (with caption,
 * type word, arguments and options) and whose values are their defaults. Main thread only (one
 * shared key descriptor).
 */
class DocumentableSchema {
public:
    /// The root object's format (owned by the caller), or null when the root is not an object.
    static DocumentableFormatBase* build(const nlohmann::ordered_json& schema);
    /// Parse then build; null (with a log line) for text that is not valid JSON.
    static DocumentableFormatBase* buildFromText(const std::string& text);
    static DocumentableFormatBase* buildFromBuffer(const char* data, std::size_t length);
    static DocumentableFormatBase* buildFromStream(std::istream& stream);
    /// One key and its value: the field's format, or null (comment keys, values without a format).
    static DocumentableFormatBase* buildFormat(std::string_view key,
                                               const nlohmann::ordered_json& value);
    /// The colour rule of untyped arrays of 3 or 4 numbers.
    static DocumentableFormatColor* guessColor(const DocumentableKeyDescriptor& key,
                                               const nlohmann::ordered_json& array);
};

} // namespace Tarn::Studio::IntegrationUI
