/*
 * Both overloads end in a lookup in the registry's current pack; the pointer one stops null first,
 * because building a string_view from null is undefined.
 */
#include "Tarn/Studio/Command/Localize.h"

#include "Tarn/Studio/Command/LanguageRegistry.h"

namespace Tarn::Studio {

const char* Localize(const char* key) {
    if (key == nullptr) {
        return "";
    }
    return Localize(std::string_view(key));
}

const char* Localize(std::string_view key) {
    if (key.empty()) {
        return "";
    }
    return LanguageRegistry::Get().Current().Get(key);
}

} // namespace Tarn::Studio
