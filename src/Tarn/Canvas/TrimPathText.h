#pragma once

#include <string_view>

#include <utils/Path.h>

namespace Tarn {

/// A path from a file name as material definitions write it: spaces, tabs, double quotes and
/// apostrophes are removed from both ends (an empty path when nothing remains).
utils::Path trimPathText(std::string_view text);

} // namespace Tarn
