#include "Tarn/Studio/IntegrationUI/Document/StreetViewItem.h"

#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"

namespace Tarn::Studio::IntegrationUI {

void StreetViewItem::initialize() {
    if (mNode == nullptr && CreateNode()) {
        mNode->addFlags(Base::FLAG_PICKABLE | Base::FLAG_TAKES_INPUT);
    }
}

} // namespace Tarn::Studio::IntegrationUI
