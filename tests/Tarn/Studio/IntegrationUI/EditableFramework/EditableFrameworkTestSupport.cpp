/*
 * Builds bodies that look up an object's registered inspector on each call and render it; draw()
 * runs such a body for one frame.
 */
#include "EditableFrameworkTestSupport.h"

#include "Tarn/Studio/IntegrationUI/Document/TypeFactoryBase.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableBase.h"

namespace Tarn::Studio::IntegrationUI::Testing {

void InspectorFixture::draw(TypeBase* object) { frame(show(object)); }

std::function<void()> InspectorFixture::show(TypeBase* object) {
    return [object] { object->typeFactory()->editable()->render(object, false); };
}

} // namespace Tarn::Studio::IntegrationUI::Testing
