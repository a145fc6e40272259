/*
 * Gives an item of an unrecognised kind its factory and its label.
 */
#include "Tarn/Studio/IntegrationUI/Document/UnknownItem.h"

namespace Tarn::Studio::IntegrationUI {

TypeFactoryBase* UnknownItem::typeFactory() const { return UnknownItemTypeFactory::Get(); }

const char* UnknownItem::displayName() const {
    // Kept in a member so the returned pointer outlives the call; the next call rebuilds the text.
    mDisplayName = (GetName().empty() ? std::string(Identifiable::displayName()) : GetName()) +
                   " (unknown kind " + kind + ")";
    return mDisplayName.c_str();
}

} // namespace Tarn::Studio::IntegrationUI
