#pragma once

#include <string_view>

namespace Tarn::Studio {

/**
 * The text of a key in the current language. Null and the empty key give "" (and leave the
 * pack alone); a key the pack lacks is entered with itself as its text and returned. The result
 * is NUL-terminated and stays valid until the key is loaded again.
 */
const char* Localize(const char* key);
const char* Localize(std::string_view key);

} // namespace Tarn::Studio
