#pragma once

#include <array>
#include <cstdint>

namespace Tarn::Studio::IntegrationUI {

/**
 * Which locale a project shows and which locales it edits. Locale indices follow the order of
 * the per-locale texts: 0 en_US, 1 ko_KR, 2 zh_CN, 3 zh_TW, 4 ja_JP, 5 fr_FR, 6 de_DE, 7 it_IT,
 * 8 pt_BR, 9 es_ES.
 */
struct LocaleConfig {
    static constexpr int kLocaleCount = 10;

    std::int32_t primary = 1;
    std::array<std::int32_t, kLocaleCount> flags{0, 1, 0, 0, 0, 0, 0, 0, 0, 0};

    /// The process-wide configuration: the locale data of the last project loaded or created
    /// from the built-in template. Display texts per locale show its primary locale.
    static LocaleConfig& Current();

    friend bool operator==(const LocaleConfig&, const LocaleConfig&) = default;
};

} // namespace Tarn::Studio::IntegrationUI
