/*
 * Finds the first and last characters to keep and builds the path from the span between, so inner
 * spaces and quotes survive.
 */
#include "Tarn/Canvas/TrimPathText.h"

#include <string>

namespace Tarn {

utils::Path trimPathText(std::string_view text) {
    constexpr std::string_view kTrimmed = " \t\"'";
    const std::size_t first = text.find_first_not_of(kTrimmed);
    if (first == std::string_view::npos) return utils::Path();
    const std::size_t last = text.find_last_not_of(kTrimmed);
    return utils::Path(std::string(text.substr(first, last - first + 1)));
}

} // namespace Tarn
