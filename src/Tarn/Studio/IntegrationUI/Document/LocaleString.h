#pragma once

#include <array>
#include <string>

namespace Tarn::Studio::IntegrationUI {

/**
 * A text that exists once per locale: ten UTF-8 strings in the fixed locale order en_US, ko_KR,
 * zh_CN, zh_TW, ja_JP, fr_FR, de_DE, it_IT, pt_BR, es_ES (the order of LocaleConfig's indices;
 * `kKeys` are the names the project file uses).
 */
struct LocaleString {
    static constexpr int kCount = 10;
    static constexpr std::array<const char*, kCount> kKeys = {"en_US", "ko_KR", "zh_CN", "zh_TW",
                                                              "ja_JP", "fr_FR", "de_DE", "it_IT",
                                                              "pt_BR", "es_ES"};

    std::array<std::string, kCount> texts;

    /// The text of a locale index; an empty text for an index outside 0-9.
    const std::string& Get(int locale) const {
        static const std::string empty;
        return locale >= 0 && locale < kCount ? texts[static_cast<std::size_t>(locale)] : empty;
    }
    /// The text of the primary locale of LocaleConfig::Current.
    const std::string& Current() const;

    friend bool operator==(const LocaleString&, const LocaleString&) = default;
};

/**
 * A label as display names show it: the text itself, or, for a multi-line label, a copy in a
 * scratch buffer with every tab and line feed replaced by a space (cut at 511 characters; valid
 * until eight further scratch-buffer requests).
 */
const char* LabelForDisplay(const std::string& text, bool multiLine);

} // namespace Tarn::Studio::IntegrationUI
