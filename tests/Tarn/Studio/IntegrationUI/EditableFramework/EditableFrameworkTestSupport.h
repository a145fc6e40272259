#pragma once

#include "Studio/IntegrationUI/PropertyUI/WidgetTestSupport.h"

#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"

#include <functional>

namespace Tarn::Studio::IntegrationUI::Testing {

/// Inspectors driven by scripted input: the widget fixture drawing whatever inspector is
/// registered for an object's kind. It registers none itself: a test registers the inspectors of
/// the kinds it draws (the built-in ones come with tarn_editable's InspectorTest).
class InspectorFixture : public WidgetTest {
protected:
    /// One frame of the registered inspector of the object.
    void draw(TypeBase* object);
    /// A body that draws the registered inspector of the object (for the helpers below).
    static std::function<void()> show(TypeBase* object);
};

} // namespace Tarn::Studio::IntegrationUI::Testing
