#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "g2g/GltfComponent/Base.h"

namespace g2g::JsonRead {

// Strict readers of the converter's input JSON. They never change the value they read and raise
// the JSON library's own errors, so a missing or mistyped key ends the reading with the library's
// text ("type must be number, but is null", "cannot use operator[] with a string argument with
// array").

/// The member of an object, or null when absent; a value that is neither an object nor null
/// raises "cannot use operator[] with a string argument with <type>".
const Json& Member(const Json& object, const char* key);
/// The element of an array, or null past its end; a value that is not an array raises
/// "cannot use operator[] with a numeric argument with <type>".
const Json& Element(const Json& array, std::size_t index);

/// Integers, unsigned integers, reals and booleans (0 or 1) as a 32-bit float; a number beyond
/// the float range raises std::range_error.
float Number(const Json& value);
/// Integers, unsigned integers, reals (truncated) and booleans (0 or 1) as a 32-bit integer.
std::int32_t Integer(const Json& value);
bool Boolean(const Json& value);
std::string String(const Json& value);

/// Raises the library's "cannot use operator[] with a string argument with <type>" unless the
/// value is an object (null included).
void RequireObject(const Json& value);
/// Raises the library's "type must be array, but is <type>" unless the value is an array.
void RequireArray(const Json& value);

} // namespace g2g::JsonRead
