#include "Tarn/Studio/Command/LanguageRegistry.h"

namespace Tarn::Studio {

namespace {

constexpr const char* kLocaleNames[LanguageRegistry::kLocaleCount] = {
        "en_US", "ko_KR", "zh_CN", "zh_TW", "ja_JP", "fr_FR", "de_DE", "it_IT", "pt_BR", "es_ES",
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
