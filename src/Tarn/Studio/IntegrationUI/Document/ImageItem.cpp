#include "Tarn/Studio/IntegrationUI/Document/ImageItem.h"

#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"

namespace Tarn::Studio::IntegrationUI {

void ImageItem::initialize() {
    if (mNode == nullptr && CreateNode()) {
        mNode->addFlags(Base::FLAG_PICKABLE | Base::FLAG_TAKES_INPUT);
    }
}

} // namespace Tarn::Studio::IntegrationUI
