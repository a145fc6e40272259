/*
 * Sets up an annotation's scene node and turns an annotation into a template held by its project.
 * The copy goes through the project's item creation first, and joins the template list once its
 * fields and transform are set.
 */
#include "Tarn/Studio/IntegrationUI/Document/AnnotationItem.h"

#include "Tarn/Core/TRS.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"

#include <cstdio>
#include <string>

namespace Tarn::Studio::IntegrationUI {

void AnnotationItem::initialize() {
    // A repeated call leaves an existing node and its flags alone.
    if (mNode == nullptr && CreateNode()) {
        mNode->addFlags(Base::FLAG_PICKABLE | Base::FLAG_TAKES_INPUT);
    }
}

AnnotationItem* CopyAsAnnotationItem(AnnotationItem* source) {
    Project* project = source != nullptr ? source->GetOwner() : nullptr;
    if (project == nullptr) return nullptr;
    std::string name = source->classId;
    if (name.empty()) {
        char text[64];
        std::snprintf(text, sizeof text, "Annotation #%llu",
                      static_cast<unsigned long long>(project->annotationPrototypes.size() + 1));
        name = text;
    }
    auto* copy = Project::CreateItem<AnnotationItem>(project, name);
    if (copy == nullptr) return nullptr;
    copy->classId = source->classId;
    copy->anchor = source->anchor;
    copy->color = source->color;
    Tarn::Impl::TRS trs;
    trs.fromMatrix(source->transform());
    // Only y survives: a source at (4, 2, 7) gives a template at (0, 2, 0), with its scale kept.
    trs.translation.x = 0.0;
    trs.translation.z = 0.0;
    trs.rotation = filament::math::quat(1.0, 0.0, 0.0, 0.0);
    copy->setTransform(trs.toMatrix());
    project->annotationPrototypes.push_back(copy);
    return copy;
}

} // namespace Tarn::Studio::IntegrationUI
