#include "EditableTestSupport.h"

#include "Tarn/Studio/IntegrationUI/Document/TypeFactoryBase.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableBase.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableRegistration.h"

namespace Tarn::Studio::IntegrationUI::Testing {

InspectorTest::InspectorTest() { RegisterEditables(); }

void InspectorTest::draw(TypeBase* object) { frame(show(object)); }

std::function<void()> InspectorTest::show(TypeBase* object) {
    return [object] { object->typeFactory()->editable()->render(object, false); };
}

} // namespace Tarn::Studio::IntegrationUI::Testing
