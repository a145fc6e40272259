#pragma once

#include <memory>
#include <string_view>
#include <typeindex>

#include <tsl/robin_map.h>

namespace Tarn::Studio::IntegrationUI {

class DocumentableBinding;

/**
 * The process-wide prototypes of the schema-driven AR settings: document type -> a binding of
 * the type's annotated built-in template (its format) with the template's defaults (its value).
 *
 * Configurations and the project appendix's "misc" settings start as clones of their type's
 * prototype: the clone shares the prototype's format and deep-copies its value. Filled at
 * start-up (static initialisation), read on the main thread afterwards; prototypes are never
 * replaced or freed.
 */
class ConfigurationPrototypes {
public:
    static ConfigurationPrototypes& Instance();

    ConfigurationPrototypes(const ConfigurationPrototypes&) = delete;
    ConfigurationPrototypes& operator=(const ConfigurationPrototypes&) = delete;

    /// Builds the prototype of the type from its template text unless the type has one;
    /// the type's prototype afterwards (null when the text gives no object format).
    DocumentableBinding* Register(std::type_index type, std::string_view templateText);
    DocumentableBinding* Find(std::type_index type) const;
    /// A new binding sharing the prototype's format with a copy of its value; null when the
    /// type has no prototype.
    std::unique_ptr<DocumentableBinding> Clone(std::type_index type) const;

private:
    ConfigurationPrototypes();

    tsl::robin_map<std::type_index, DocumentableBinding*> mPrototypes; // never freed
};

} // namespace Tarn::Studio::IntegrationUI
