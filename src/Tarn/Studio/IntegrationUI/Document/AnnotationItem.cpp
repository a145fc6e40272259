#include "Tarn/Studio/IntegrationUI/Document/AnnotationItem.h"

#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"

namespace Tarn::Studio::IntegrationUI {

void AnnotationItem::initialize() {
    if (mNode == nullptr && CreateNode()) {
        mNode->addFlags(Base::FLAG_PICKABLE | Base::FLAG_TAKES_INPUT);
    }
}

} // namespace Tarn::Studio::IntegrationUI
