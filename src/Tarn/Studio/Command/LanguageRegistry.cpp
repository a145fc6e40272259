/*
 * One language pack per slot, with two name tables indexed by the same slot number. A slot outside
 * the range gives null from each lookup.
 */
#include "Tarn/Studio/Command/LanguageRegistry.h"

namespace Tarn::Studio {

namespace {

// The order must match kLanguageNames and the slot numbers returned by ResolveLocale: 1 is ko_KR
// and 4 is ja_JP.
constexpr const char* kLocaleNames[LanguageRegistry::kLocaleCount] = {
        "en_US", "ko_KR", "zh_CN", "zh_TW", "ja_JP", "fr_FR", "de_DE", "it_IT", "pt_BR", "es_ES",
};

constexpr const char* kLanguageNames[LanguageRegistry::kLocaleCount] = {
        "English (United States)",
        "Korean",
        "Chinese (Simplified)",
        "Chinese (Traditional)",
        "Japanese",
        "French",
        "German",
        "Italian",
        "Portuguese (Brazil)",
        "Spanish",
};

} // namespace

LanguageRegistry& LanguageRegistry::Get() {
    static LanguageRegistry registry;
    return registry;
}

LanguagePack* LanguageRegistry::Pack(int slot) {
    if (slot < 0 || slot >= kLocaleCount) {
        return nullptr;
    }
    return &mPacks[static_cast<std::size_t>(slot)];
}

const char* LanguageRegistry::LocaleName(int slot) {
    if (slot < 0 || slot >= kLocaleCount) {
        return nullptr;
    }
    return kLocaleNames[slot];
}

const char* LanguageRegistry::LanguageName(int slot) {
    if (slot < 0 || slot >= kLocaleCount) return nullptr;
    return kLanguageNames[slot];
}

// Only -1 consults the system name; other values come back unchecked, so 12 is returned as it is
// and Pack then gives null. The search is case-sensitive: "ko_KR" gives 1, while a name with
// neither "KR" nor "JP" gives 0, en_US.
int LanguageRegistry::ResolveLocale(int locale, std::string_view systemLocaleName) {
    if (locale != -1) {
        return locale;
    }
    if (systemLocaleName.find("KR") != std::string_view::npos) {
        return 1;
    }
    if (systemLocaleName.find("JP") != std::string_view::npos) {
        return 4;
    }
    return 0;
}

} // namespace Tarn::Studio
