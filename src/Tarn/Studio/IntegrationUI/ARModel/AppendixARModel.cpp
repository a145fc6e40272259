/*
 * Carries a model item's AR data, outlines the custom range kept inside its objectConfig, and lets
 * the factory duplicate an appendix.
 */
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARModel.h"

#include "Tarn/Studio/IntegrationUI/ARModel/AROverlay.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"

namespace Tarn::Studio::IntegrationUI {

AppendixARModel::AppendixARModel() { state |= kAlwaysDrawOverlay; }

TypeFactoryBase* AppendixARModel::typeFactory() const { return AppendixARModelTypeFactory::Get(); }

void AppendixARModel::update() { objectConfig.customRange.pollChanged(); }

void AppendixARModel::drawOverlay(double, SceneVisitor& visitor) {
    DrawViewOverlayInScene(*this, visitor);
}

void AppendixARModel::drawViewOverlay(DrawList& canvas) {
    DrawCustomRangeHighlight(canvas, GetHost(), objectConfig.customRange);
}

Appendix* AppendixARModelTypeFactory::cloneAppendix(const Appendix& source) const {
    // Requires the exact type, which makes the static_cast below valid; a source of another kind
    // yields null.
    if (source.typeInfo() != typeid(AppendixARModel)) {
        return nullptr;
    }
    const auto* model = static_cast<const AppendixARModel*>(&source);
    // Only the members assigned below reach the copy, so a data member added to the class must be
    // added here too.
    auto* copy = new AppendixARModel();
    copy->pending = Statable::kPendingAll; // read as wholly changed
    copy->classId = model->classId;
    copy->objectConfig = model->objectConfig;
    copy->fsm = model->fsm;
    return copy;
}

} // namespace Tarn::Studio::IntegrationUI
