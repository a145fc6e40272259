#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json_fwd.hpp>

namespace Tarn::Studio::IntegrationUI::Json {

/**
 * Where a writer puts one record of the file, value by value: into a JSON tree
 * (TreeRecordWriter), or straight into the text of a document being saved (a StreamedDocument's
 * records), so that a project's items never exist as trees on the way to the file.
 *
 * Calls follow the document's nesting: in an object, every value is preceded by key(); a
 * container is closed by the end call matching its begin. Values are typed as the JSON library
 * types the C++ values a writer assigns (see value()), so both outputs give the same text.
 */
class RecordWriter {
public:
    virtual ~RecordWriter() = default;

    /// The key of the next value of the object being written. In a tree written over, a key
    /// the object holds gets the new value in its place.
    virtual void key(std::string_view name) = 0;
    /// The same, but in a tree written over, a key the object holds keeps its value (the first
    /// value written wins, as for AddIfAbsent) and the next value is dropped.
    virtual void keyIfAbsent(std::string_view name) { key(name); }
    virtual void beginObject() = 0;
    virtual void endObject() = 0;
    virtual void beginArray() = 0;
    virtual void endArray() = 0;
    virtual void null() = 0;
    virtual void boolean(bool on) = 0;
    virtual void integer(std::int64_t number) = 0;
    virtual void unsignedInteger(std::uint64_t number) = 0;
    /// A double as the library writes it: shortest round-trip text, "null" when not finite.
    virtual void number(double number) = 0;
    virtual void text(std::string_view text) = 0;
    /// A value already built as a tree (what a kind without a record writer writes).
    virtual void tree(const nlohmann::ordered_json& value) = 0;

    /// A C++ value typed as the library types it when it is assigned to a JSON value: bool,
    /// signed and unsigned integers, enumerations as integers, floats widened to double, texts.
    template <class T> void value(const T& v) {
        if constexpr (std::is_same_v<T, bool>) {
            boolean(v);
        } else if constexpr (std::is_enum_v<T>) {
            integer(static_cast<std::int64_t>(static_cast<std::underlying_type_t<T>>(v)));
        } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
            integer(static_cast<std::int64_t>(v));
        } else if constexpr (std::is_integral_v<T>) {
            unsignedInteger(static_cast<std::uint64_t>(v));
        } else if constexpr (std::is_floating_point_v<T>) {
            number(static_cast<double>(v));
        } else {
            text(std::string_view(v));
        }
    }

    /// key() and value() in one.
    template <class T> void member(std::string_view name, const T& v) {
        key(name);
        value(v);
    }
    /// keyIfAbsent() and value() in one.
    template <class T> void memberIfAbsent(std::string_view name, const T& v) {
        keyIfAbsent(name);
        value(v);
    }
};

} // namespace Tarn::Studio::IntegrationUI::Json
