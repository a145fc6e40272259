#pragma once

#include <array>
#include <string_view>

#include "Tarn/Studio/Command/LanguagePack.h"

namespace Tarn::Studio {

/**
 * The process-wide language packs, one per locale slot (0 "en_US" ... 9 "es_ES"). Start-up
 * fills the current pack (slot 0) from "en_US.lang"; `Localize` reads the current pack.
 * Creation is thread-safe; lookups and insertions are main-thread only.
 */
class LanguageRegistry {
public:
    static constexpr int kLocaleCount = 10;

    static LanguageRegistry& Get();

    LanguagePack& Current() { return mPacks[static_cast<std::size_t>(mCurrent)]; }
    int CurrentIndex() const { return mCurrent; }
    /// The pack of a locale slot 0-9, or null for any other value.
    LanguagePack* Pack(int slot);

    /// The name of a locale slot ("en_US" for 0 ... "es_ES" for 9), or null outside 0-9.
    static const char* LocaleName(int slot);
    /// The English name of a locale slot's language ("English (United States)" for 0, a key
    /// for `Localize`), or null outside 0-9.
    static const char* LanguageName(int slot);
    /**
     * The locale slot a setting stands for: -1 (the system's locale) becomes 1 when the system
     * locale name contains "KR", else 4 when it contains "JP", else 0; other values are
     * returned unchanged.
     */
    static int ResolveLocale(int locale, std::string_view systemLocaleName);

private:
    LanguageRegistry() = default;

    int mCurrent = 0;
    std::array<LanguagePack, kLocaleCount> mPacks;
};

} // namespace Tarn::Studio
