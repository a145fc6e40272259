#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"

#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"

namespace Tarn::Studio::IntegrationUI {

void ModelItem::initialize() {
    if (mNode == nullptr && CreateNode()) {
        mNode->addFlags(Base::FLAG_PICKABLE | Base::FLAG_TAKES_INPUT);
    }
}

} // namespace Tarn::Studio::IntegrationUI
