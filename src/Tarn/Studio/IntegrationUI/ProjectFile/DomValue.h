#pragma once

#include <cstddef>
#include <string_view>

#include <simdjson.h>

// Small accessors of parsed documents (simdjson's DOM) for the GeoJSON readers. A DOM element
// is a view into its parser's document: it is valid while that parser lives.
namespace Tarn::Dom {

/// The member of an object element, or false when the element is no object or lacks it.
inline bool Member(const simdjson::dom::element& object, std::string_view key,
                   simdjson::dom::element& out) {
    return object.is_object() && object.get_object().at_key(key).get(out) == simdjson::SUCCESS;
}

/// The text of a string element, or false.
inline bool Text(const simdjson::dom::element& value, std::string_view& out) {
    return value.get_string().get(out) == simdjson::SUCCESS;
}

/// Whether the element is the string `text`.
inline bool Is(const simdjson::dom::element& value, std::string_view text) {
    std::string_view held;
    return Text(value, held) && held == text;
}

/// Calls visit(element, index) for each element of an array, each member value of an object, or
/// the element itself (index 0) when it is neither.
template <class Visit> void ForEachElement(const simdjson::dom::element& value, Visit&& visit) {
    std::size_t index = 0;
    simdjson::dom::array array;
    simdjson::dom::object object;
    if (value.get_array().get(array) == simdjson::SUCCESS) {
        for (simdjson::dom::element element : array) visit(element, index++);
    } else if (value.get_object().get(object) == simdjson::SUCCESS) {
        for (simdjson::dom::key_value_pair member : object) visit(member.value, index++);
    } else {
        visit(value, index);
    }
}

/// The number of elements of an array or members of an object; 0 for other values.
inline std::size_t SizeOf(const simdjson::dom::element& value) {
    simdjson::dom::array array;
    simdjson::dom::object object;
    if (value.get_array().get(array) == simdjson::SUCCESS) return array.size();
    if (value.get_object().get(object) == simdjson::SUCCESS) return object.size();
    return 0;
}

} // namespace Tarn::Dom
