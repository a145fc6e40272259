/*
 * An appendix that sets its always-draw-overlay state bit on construction, reports its own type
 * factory, and polls its custom range for changes on each update.
 */
#include "Tarn/Studio/IntegrationUI/AR/AppendixARCustomRange.h"

#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"

namespace Tarn::Studio::IntegrationUI {

AppendixARCustomRange::AppendixARCustomRange() { state |= kAlwaysDrawOverlay; }

TypeFactoryBase* AppendixARCustomRange::typeFactory() const {
    return AppendixARCustomRangeTypeFactory::Get();
}

void AppendixARCustomRange::update() { customRange.pollChanged(); }

} // namespace Tarn::Studio::IntegrationUI
