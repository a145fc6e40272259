/*
 * Turns template text into one settings prototype per document type and hands out copies of it.
 * Register parses the text, sets the default value and stores the binding; Clone looks it up
 * through Find and copies it. A type has to be registered first, as Find and Clone give null for
 * it until then.
 */
#include "Tarn/Studio/IntegrationUI/ARModel/ConfigurationPrototypes.h"

#include <string>

#include "Tarn/Core/Logger.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableBinding.h"

namespace Tarn::Studio::IntegrationUI {

ConfigurationPrototypes& ConfigurationPrototypes::Instance() {
    // Never destroyed, like the prototypes it holds: they stay reachable until the process ends.
    static ConfigurationPrototypes& instance = *new ConfigurationPrototypes();
    return instance;
}

// 16 buckets at a load factor of 0.5 take 8 types before the table grows. Growth moves only the
// pointers, so a prototype returned earlier keeps its address.
ConfigurationPrototypes::ConfigurationPrototypes() : mPrototypes(16) {
    mPrototypes.max_load_factor(0.5f);
}

DocumentableBinding* ConfigurationPrototypes::Register(std::type_index type,
                                                       std::string_view templateText) {
    // The first registration wins: the template text of a later one for the same type is not even
    // parsed.
    if (DocumentableBinding* existing = Find(type)) {
        return existing;
    }
    auto* prototype = new DocumentableBinding();
    prototype->loadSchema(templateText.data(), templateText.size());
    // Checked before storing, so a type whose text fails stays unregistered and Register can be
    // called for it again.
    if (prototype->format() == nullptr) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "ConfigurationPrototypes::Register() -> no format : {}",
                               type.name());
        delete prototype;
        return nullptr;
    }
    // The defaults go in before the prototype is stored, so a clone cannot be taken from one that
    // lacks them.
    prototype->resetToDefault();
    mPrototypes.emplace(type, prototype);
    return prototype;
}

DocumentableBinding* ConfigurationPrototypes::Find(std::type_index type) const {
    const auto found = mPrototypes.find(type);
    return found != mPrototypes.end() ? found->second : nullptr;
}

std::unique_ptr<DocumentableBinding> ConfigurationPrototypes::Clone(std::type_index type) const {
    const DocumentableBinding* prototype = Find(type);
    return prototype != nullptr ? std::unique_ptr<DocumentableBinding>(prototype->clone(true))
                                : nullptr;
}

} // namespace Tarn::Studio::IntegrationUI
