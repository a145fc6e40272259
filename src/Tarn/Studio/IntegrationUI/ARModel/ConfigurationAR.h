#pragma once

#include <memory>

#include "Tarn/Studio/IntegrationUI/Document/Identifiable.h"

namespace Tarn::Studio::IntegrationUI {

class DocumentableBinding;

/**
 * A named, selectable settings object of the navigation app whose content the editor does not
 * interpret: an Identifiable with a schema-driven `body` (format and value) cloned from its
 * type's prototype (ConfigurationPrototypes) when it is initialised.
 *
 * In the project file the body's members follow the Identifiable keys in the same object.
 */
class ConfigurationAR : public Identifiable {
public:
    ConfigurationAR();
    ~ConfigurationAR() override;

    /// Replaces `body` by a clone of the prototype of the object's type (null without one).
    void initialize() override;

    /// Null until initialised, or when the type has no prototype.
    std::unique_ptr<DocumentableBinding> body;
};

} // namespace Tarn::Studio::IntegrationUI
