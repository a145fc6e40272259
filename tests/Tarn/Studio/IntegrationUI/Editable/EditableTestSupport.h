#pragma once

#include "Studio/IntegrationUI/EditableFramework/EditableFrameworkTestSupport.h"

namespace Tarn::Studio::IntegrationUI::Testing {

/// Inspectors driven by scripted input: the inspector fixture with the built-in inspectors
/// registered.
class InspectorTest : public InspectorFixture {
protected:
    InspectorTest();
};

} // namespace Tarn::Studio::IntegrationUI::Testing
