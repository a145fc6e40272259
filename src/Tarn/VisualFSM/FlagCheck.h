#pragma once

#include <string>

namespace Tarn::VisualFSM {

/**
 * One condition of a "Check Flags" transition. binary joins it with the result of the checks
 * before it (-1 none, 1 AND, 2 OR); unary is -1 none or 0 NOT; flag is a flag name.
 */
struct FlagCheck {
    int binary = -1;
    int unary = -1;
    std::string flag = "-";

    friend bool operator==(const FlagCheck&, const FlagCheck&) = default;
};

} // namespace Tarn::VisualFSM
