#include "Tarn/Studio/IntegrationUI/Document/VectorMapItem.h"

#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"

namespace Tarn::Studio::IntegrationUI {

void VectorMapItem::initialize() {
    if (mNode == nullptr && CreateNode()) {
        mNode->addFlags(Base::FLAG_PICKABLE | Base::FLAG_TAKES_INPUT);
    }
}

} // namespace Tarn::Studio::IntegrationUI
