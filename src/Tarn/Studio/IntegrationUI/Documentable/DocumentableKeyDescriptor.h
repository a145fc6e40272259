#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace Tarn::Studio::IntegrationUI {

/// The parsed form of one schema key: [//]name[@label][##type[%arguments]][$$options].
class DocumentableKeyDescriptor {
public:
    std::string name;
    std::string label;
    std::uint32_t typeFlags = 0;
    std::int32_t options = 0;
    std::map<std::string, std::string> arguments; ///< a repeated name keeps its first value
    bool comment = false;

    /// Resets the descriptor and parses key into it.
    void parse(std::string_view key);
    /// The type flag of a type word; 0 for a word not in the table.
    static std::uint32_t typeFromWord(std::string_view word);
    /// Adds the name:value pairs of an arguments part ("," between items, last ":" splits).
    void parseArguments(std::string_view text);
    /// "displayType" -> "Display Type": a space before an upper-case letter that follows a
    /// lower-case one, the first letter upper-cased.
    static std::string labelFromName(std::string_view name);
    /// The argument's value, or null.
    const std::string* argument(const char* name) const;
};

} // namespace Tarn::Studio::IntegrationUI
