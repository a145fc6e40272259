/*
 * Registers the editables whenever a test builds a fixture derived from InspectorTest.
 */
#include "EditableTestSupport.h"

#include "Tarn/Studio/IntegrationUI/Editable/EditableRegistrations.h"

namespace Tarn::Studio::IntegrationUI::Testing {

InspectorTest::InspectorTest() { RegisterEditables(); }

} // namespace Tarn::Studio::IntegrationUI::Testing
