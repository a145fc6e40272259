#pragma once

#include <string_view>

namespace Tarn {

/**
 * Whether two texts are equal when ASCII letters are taken without regard to case, as protocol
 * and file-format keywords are compared ("Content-Length", "RGB"). Every other byte, UTF-8 ones
 * included, must match exactly; the C library's locale plays no part.
 */
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

} // namespace Tarn
