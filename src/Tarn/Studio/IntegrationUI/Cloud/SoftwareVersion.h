#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace Tarn::Studio::IntegrationUI {

/// A program version, ordered by major, then minor, then patch, then fix.
struct SoftwareVersion {
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t patch = 0;
    std::int32_t fix = 0;

    friend auto operator<=>(const SoftwareVersion&, const SoftwareVersion&) = default;

    /// "v1.6.4-4".
    std::string text() const;
};

/// The running program's version.
inline constexpr SoftwareVersion kCurrentVersion{1, 6, 4, 4};

} // namespace Tarn::Studio::IntegrationUI
