/*
 * Looks up and converts values of a parsed JSON tree. The lookups return references, either into
 * the given value or to one shared null, so an absent key does not fail by itself. The error comes
 * when that null reaches a converter or a Require check, which throws the library's type error.
 */
#include "g2g/JsonRead.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>

namespace g2g::JsonRead {

namespace {
// A function-local static, so the reference a lookup returns for something absent stays valid
// after the call.
const Json& Null() {
    static const Json null;
    return null;
}
} // namespace

const Json& Member(const Json& object, const char* key) {
    // Null counts as an object without members, so nested Member calls carry an absent outer key
    // through as null.
    if (object.is_null()) {
        return Null();
    }
    RequireObject(object);
    const auto found = object.find(key);
    return found == object.end() ? Null() : *found;
}

const Json& Element(const Json& array, std::size_t index) {
    if (!array.is_array()) {
        throw Json::type_error::create(
                305,
                std::string("cannot use operator[] with a numeric argument with ") +
                        array.type_name(),
                &array);
    }
    // The library's const operator[] does not check its bounds, so the size test has to come
    // first.
    return index < array.size() ? array[index] : Null();
}

float Number(const Json& value) {
    if (value.is_boolean()) {
        return value.get<bool>() ? 1.0f : 0.0f;
    }
    double number = 0.0;
    // Unsigned goes first because is_number_integer is also true for unsigned values, and one
    // above the signed 64-bit range would turn negative.
    if (value.is_number_unsigned()) {
        number = static_cast<double>(value.get<std::uint64_t>());
    } else if (value.is_number_integer()) {
        number = static_cast<double>(value.get<std::int64_t>());
    } else {
        number = value.get<double>();
    }
    // A number a float cannot hold would become infinite (or worse) in the geometry and the GLB.
    if (!(std::fabs(number) <= std::numeric_limits<float>::max())) {
        throw std::range_error(fmt::format("a number is beyond single precision: {}", number));
    }
    return static_cast<float>(number);
}

std::int32_t Integer(const Json& value) {
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    // A fraction is cut toward zero, as the library converts it; a number beyond the range
    // would be undefined and is refused.
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Both bounds are open and lie one past the range: 2147483647.9 passes and is cut to
        // 2147483647, while 2147483648.0 is refused. NaN fails both comparisons and is refused
        // too.
        if (!(number > -2147483649.0 && number < 2147483648.0)) {
            throw std::range_error(fmt::format("an integer is out of range: {}", number));
        }
        return static_cast<std::int32_t>(number);
    }
    return value.get<std::int32_t>();
}

bool Boolean(const Json& value) { return value.get<bool>(); }

std::string String(const Json& value) { return value.get<std::string>(); }

void RequireObject(const Json& value) {
    if (!value.is_object()) {
        throw Json::type_error::create(
                305,
                std::string("cannot use operator[] with a string argument with ") +
                        value.type_name(),
                &value);
    }
}

void RequireArray(const Json& value) {
    if (!value.is_array()) {
        throw Json::type_error::create(
                302, std::string("type must be array, but is ") + value.type_name(), &value);
    }
}

} // namespace g2g::JsonRead
