#pragma once

#include "Studio/IntegrationUI/PropertyUI/WidgetTestSupport.h"

#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"

#include <functional>

namespace Tarn::Studio::IntegrationUI::Testing {

/// Inspectors driven by scripted input: the widget fixture with the built-in inspectors
/// registered.
class InspectorTest : public WidgetTest {
protected:
    InspectorTest();

    /// One frame of the registered inspector of the object.
    void draw(TypeBase* object);
    /// A body that draws the registered inspector of the object (for the helpers below).
    static std::function<void()> show(TypeBase* object);
};

} // namespace Tarn::Studio::IntegrationUI::Testing
